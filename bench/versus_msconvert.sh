#!/usr/bin/env bash
# A whole msexport run over the host kit (both reports) against `msconvert --text` on the same
# mzML file, timed side by side in one hyperfine run, with the peak memory of each.
# Usage: bench/versus_msconvert.sh [build dir] [mzML or mzML.gz file]
#   defaults: build/native and the BSA1 acquisition of Debian's openms-doc
#   RUNS=n     timed runs of each command (10)
#   CORES=list pins every command with `taskset -c list` (for instance 0-3, or 5 for one core)
#   READ=1     adds one read of every spectrum through the host kit (hostkit_dump_spectra … -)
#   FRESH=1    removes every report before each timed run, as after a new acquisition, so no run
#              writes over the files of the one before (which costs the file system more)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
input=$(realpath "${2:-/usr/share/doc/openms/examples/BSA/BSA1.mzML}")
command -v msconvert >/dev/null || { echo "needs msconvert (Debian: libpwiz-tools)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian: hyperfine)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$(basename "$input")
extension=.mzML
[[ $file == *.mzML.gz ]] && extension=.mzML.gz
name=${file%"$extension"}
mkdir -p "$work/data" "$work/host/integration" "$work/converted"
ln -s "$input" "$work/data/$name$extension"
cp "$source_dir/hostkit/trelmo/ChrIntegrate.params" "$work/host/integration/"
printf 'designated\tdirectory\tname\tdescription\n*\t%s/\t%s\tbenchmark\n' "$work/data" "$name" \
    >"$work/host/samples.tsv"

export HOSTKIT_DIR="$work/host" LD_LIBRARY_PATH="$build/hostkit/lib"
pin=()
[[ -n "${CORES:-}" ]] && pin=(taskset -c "$CORES")
msexport_run="${pin[*]} $build/bin/msexport"
msconvert_run="${pin[*]} msconvert --text -o $work/converted $work/data/$name$extension"
read_run="${pin[*]} $build/bench/hostkit_dump_spectra $work/data/ $name -"

"$build/bin/msexport"
ls -lL "$work/data"
commands=(-n msexport "$msexport_run" -n "msconvert --text" "$msconvert_run")
[[ "${READ:-0}" == 1 ]] && commands+=(-n "one read of every spectrum" "$read_run")
fresh=()
[[ "${FRESH:-0}" == 1 ]] &&
    fresh=(--prepare "rm -f $work/data/$name.txt $work/data/${name}pkdet.txt $work/converted/$name.txt")
hyperfine --warmup 1 --runs "${RUNS:-10}" -N "${fresh[@]}" --export-json "$work/times.json" \
    "${commands[@]}"
"$source_dir/bench/median_table.py" "$work/times.json"

peak_kib() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
echo "peak memory (KiB):"
printf '  msexport          %s\n' "$(peak_kib $msexport_run)"
printf '  msconvert --text  %s\n' "$(peak_kib $msconvert_run)"
