#!/usr/bin/env bash
# What msexport-host export costs beyond msexport itself: an archive of copies of BSA1 (Debian's
# openms-doc) exported with `export -j N` and by bare msexport under `xargs -P N`, one host
# directory a copy, side by side in one hyperfine run on the same cores; then both one at a time,
# whose difference over the copies is the front's cost per file.
# Usage: bench/front_command_cost.sh [build dir]
#   COPIES=n  copies of the acquisition (40)   JOBS=n  runs at once (4)
#   CORES=list  taskset -c list (0-3)           RUNS=n  timed runs of each command (5)
#   SOURCE=file  the acquisition copied (BSA1.mzML)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
copies=${COPIES:-40} jobs=${JOBS:-4} cores=${CORES:-0-3} runs=${RUNS:-5}
source=${SOURCE:-/usr/share/doc/openms/examples/BSA/BSA1.mzML}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/archive" "$work/bare" "$work/front"
for n in $(seq -w 1 "$copies"); do
    cp "$source" "$work/archive/run$n.mzML"
    # msexport as the host starts it: a host directory designating one copy, reports beside it.
    host=$work/hosts/run$n
    mkdir -p "$host/integration" "$work/bare/run$n"
    ln -s "$work/archive/run$n.mzML" "$work/bare/run$n/run$n.mzML"
    cp "$source_dir/hostkit/trelmo/ChrIntegrate.params" "$host/integration/"
    printf 'designated\tdirectory\tname\tdescription\n*\t%s/\trun%s\t\n' "$work/bare/run$n" "$n" \
        >"$host/samples.tsv"
done
export LD_LIBRARY_PATH=$build/hostkit/lib
bare="ls -d $work/hosts/* | taskset -c $cores xargs -P $jobs -I{} env HOSTKIT_DIR={} $build/bin/msexport"
bare_one="ls -d $work/hosts/* | taskset -c $cores xargs -P 1 -I{} env HOSTKIT_DIR={} $build/bin/msexport"
front="taskset -c $cores $build/bin/msexport-host export -j $jobs -o $work/front $work/archive >/dev/null 2>&1"
front_one="taskset -c $cores $build/bin/msexport-host export -j 1 -o $work/front $work/archive >/dev/null 2>&1"
clean="rm -f $work/bare/*/*.txt $work/front/*.txt"
hyperfine --shell=bash --warmup 1 --runs "$runs" --prepare "$clean" \
    -n "bare msexport, xargs -P $jobs" "$bare" \
    -n "msexport-host export -j $jobs" "$front" \
    -n "bare msexport, xargs -P 1" "$bare_one" \
    -n "msexport-host export -j 1" "$front_one"
# The reports must be the same bytes either way.
eval "$bare" && eval "$front"
for n in $(seq -w 1 "$copies"); do
    cmp -s "$work/bare/run$n/run$n.txt" "$work/front/run$n.txt"
    cmp -s "$work/bare/run$n/run${n}pkdet.txt" "$work/front/run${n}pkdet.txt"
done
echo "all $copies acquisitions: the same reports both ways"
