#!/usr/bin/env bash
# The host kit's speed and memory on the hardest data: the BSA1 acquisition of Debian's openms-doc
# re-encoded with zlib, ten and fifty times over, and as gzip, and a simulated acquisition of
# 2x10^7 points; every figure side by side in one hyperfine run (medians).
# Usage: bench/hostkit_speed.sh [build dir] [work dir]
#   defaults: build/native and a fresh directory under /tmp (the files take about 1 GB)
#   FOUR=list  the cores of the four-core runs (taskset -c, default 0-3)
#   ONE=n      the core of the one-core runs (default 4)
#   RUNS=n     timed runs of each command (5)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
data=${2:-$(mktemp -d)}
mkdir -p "$data"
data=$(realpath "$data")
four=${FOUR:-0-3}
one=${ONE:-4}
export RUNS=${RUNS:-5}
bsa=/usr/share/doc/openms/examples/BSA/BSA1.mzML
make_variant=$source_dir/bench/make_acquisition_variant.py

make_once() {  # output, then the generator's options
    local output=$1
    shift
    [[ -e "$data/$output" ]] || "$make_variant" "$bsa" "$data/$output" "$@"
}
make_once BSA1z.mzML --zlib
make_once BSA1x10.mzML --zlib --repeat 10
make_once BSA1x50.mzML --zlib --repeat 50
make_once BSA1gz.mzML.gz --zlib --gzip
[[ -e "$data/sim2e7.mzML" ]] ||
    "$build/hostkit/simulator/msxsim" -o "$data/sim2e7.mzML" --scans 20000 --points 1000 \
        --precision 32 >/dev/null

echo "== BSA1 x50, zlib, four cores ($four)"
CORES=$four READ=1 "$source_dir/bench/versus_msconvert.sh" "$build" "$data/BSA1x50.mzML"
echo "== BSA1 x50, zlib, one core ($one)"
CORES=$one READ=1 "$source_dir/bench/versus_msconvert.sh" "$build" "$data/BSA1x50.mzML"
echo "== simulated, 2x10^7 points, four cores ($four)"
CORES=$four "$source_dir/bench/versus_msconvert.sh" "$build" "$data/sim2e7.mzML"

# The same acquisition as .mzML.gz and as .mzML with zlib arrays, each in a host directory of its
# own, in one hyperfine run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_for() {  # file -> prints the command that exports it
    local file=$1 name extension=.mzML
    [[ $file == *.mzML.gz ]] && extension=.mzML.gz
    name=$(basename "$file" "$extension")
    mkdir -p "$work/$name/data" "$work/$name/host/integration"
    ln -sf "$file" "$work/$name/data/$name$extension"
    cp "$source_dir/hostkit/trelmo/ChrIntegrate.params" "$work/$name/host/integration/"
    printf 'designated\tdirectory\tname\tdescription\n*\t%s/\t%s\tbenchmark\n' \
        "$work/$name/data" "$name" >"$work/$name/host/samples.tsv"
    echo "env HOSTKIT_DIR=$work/$name/host LD_LIBRARY_PATH=$build/hostkit/lib $build/bin/msexport"
}
# A gzip file is one stream, inflated on one core whatever the number of cores, so the ratio is
# shown on four cores and on one.
for cores in "$four" "$one"; do
    echo "== BSA1 as .mzML.gz against .mzML with zlib arrays, cores $cores"
    gz_run="taskset -c $cores $(host_for "$data/BSA1gz.mzML.gz")"
    zlib_run="taskset -c $cores $(host_for "$data/BSA1z.mzML")"
    hyperfine --warmup 1 --runs $((RUNS * 4)) -N --export-json "$work/gzip.json" \
        -n "zlib arrays" "$zlib_run" -n ".mzML.gz" "$gz_run"
    "$source_dir/bench/median_table.py" "$work/gzip.json"
done

echo "== peak memory (KiB) of a whole run, four cores ($four)"
scans() { grep -c '<spectrum ' "$1"; }
for file in BSA1z BSA1x10 BSA1x50; do
    run=$(host_for "$data/$file.mzML")
    printf '%-8s %6s scans  %s KiB\n' "$file" "$(scans "$data/$file.mzML")" \
        "$(/usr/bin/time -f %M taskset -c "$four" $run 2>&1 >/dev/null | tail -n 1)"
done
