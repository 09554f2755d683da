#!/usr/bin/env bash
# Whole runs of msexport against the synthetic benchmark host, timed against cp copying the files
# the run wrote (page cache warm), with the peak memory of runs of equal size but different shape.
# Usage: bench/whole_run.sh [build dir]   (default build/native)
set -euo pipefail
build=$(realpath "${1:-build/native}")
program="$build/bin/msexport"
host="$build/bench/synthetic-host"
[[ -x "$program" && -d "$host" ]] || { echo "build $build first (make build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/copy"

run_export() {  # functions scans points peaks-per-call
    SYNTHHOST_DIR="$work/out/" SYNTHHOST_FUNCTIONS=$1 SYNTHHOST_SCANS=$2 SYNTHHOST_POINTS=$3 \
        SYNTHHOST_PEAKS=$4 LD_LIBRARY_PATH="$host" "$program"
}
export -f run_export
export work program host

peak_kib() {
    /usr/bin/time -f %M bash -c "run_export $*" 2>&1 >/dev/null | tail -n 1
}

echo "== 10^7 spectrum points, 10^5 peaks (1 function x 10000 scans x 1000 points)"
run_export 1 10000 1000 33334
ls -l "$work/out"
if command -v hyperfine >/dev/null; then
    hyperfine --shell=bash --warmup 1 --runs 5 --export-markdown "$work/times.md" \
        -n msexport "run_export 1 10000 1000 33334" \
        -n "cp of both files" "cp $work/out/bench.txt $work/out/benchpkdet.txt $work/copy/"
    cat "$work/times.md"
else
    time run_export 1 10000 1000 33334
    time cp "$work/out/bench.txt" "$work/out/benchpkdet.txt" "$work/copy/"
fi

# Many small scans: here the per-scan costs (library calls, one write of the finished lines per
# scan) weigh most against the lines themselves.
echo "== 10^6 spectrum points in many small scans (1 function x 100000 scans x 10 points)"
if command -v hyperfine >/dev/null; then
    hyperfine --shell=bash --warmup 1 --runs 5 --export-markdown "$work/small.md" \
        -n msexport "run_export 1 100000 10 10"
    cat "$work/small.md"
else
    time run_export 1 100000 10 10
fi

echo "== peak memory (KiB) for 10^7 points in different shapes"
printf '%-34s %s\n' "1000 scans x 10000 points" "$(peak_kib 1 1000 10000 10)"
printf '%-34s %s\n' "10000 scans x 1000 points" "$(peak_kib 1 10000 1000 10)"
printf '%-34s %s\n' "100000 scans x 100 points" "$(peak_kib 1 100000 100 10)"
printf '%-34s %s\n' "10 functions x 10000 x 100 points" "$(peak_kib 10 10000 100 10)"
