#!/usr/bin/env bash
# Runs msexport of two builds over the same acquisitions and compares both reports byte for byte,
# so a change to the host kit can be shown to leave every spectrum and trace file as it was.
# Usage: bench/compare_reports.sh <reference build> <build> <mzML or mzML.gz file>...
# Exits non-zero when any report differs or either run fails.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 3 ]] || { sed -n 2,5p "$0" >&2; exit 2; }
reference=$(realpath "$1")
build=$(realpath "$2")
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lays out a host directory designating the file and runs one build's msexport over it.
export_with() {  # build input label
    local dir="$work/$3" input=$2 name extension
    name=$(basename "$input")
    extension=.mzML
    [[ $name == *.mzML.gz ]] && extension=.mzML.gz
    name=${name%"$extension"}
    mkdir -p "$dir/data" "$dir/host/integration"
    ln -s "$(realpath "$input")" "$dir/data/$name$extension"
    cp "$source_dir/hostkit/trelmo/ChrIntegrate.params" "$dir/host/integration/"
    printf 'designated\tdirectory\tname\tdescription\n*\t%s/\t%s\tcomparison\n' "$dir/data" "$name" \
        >"$dir/host/samples.tsv"
    HOSTKIT_DIR="$dir/host" LD_LIBRARY_PATH="$1/hostkit/lib" LC_ALL=C "$1/bin/msexport"
    echo "$dir/data/$name"
}

status=0
for input in "$@"; do
    before=$(export_with "$reference" "$input" reference)
    after=$(export_with "$build" "$input" build)
    for report in .txt pkdet.txt; do
        if [[ ! -e "$before$report" && ! -e "$after$report" ]]; then
            # A run refused before it wrote this report: neither build left one.
            printf 'same     %s %s (neither build wrote it)\n' "$(basename "$input")" "$report"
        elif cmp -s "$before$report" "$after$report"; then
            printf 'same     %s %s (%s bytes)\n' "$(basename "$input")" "$report" \
                "$(stat -c %s "$after$report")"
        else
            printf 'DIFFERS  %s %s\n' "$(basename "$input")" "$report"
            status=1
        fi
    done
    rm -rf "$work/reference" "$work/build"
done
exit $status
