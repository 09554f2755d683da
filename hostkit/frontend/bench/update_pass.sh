#!/bin/sh
# The cost of `msexport-host export --update` over an archive that is up to date: COUNT small
# acquisitions in directories of a hundred, exported once, then timed when nothing is to do.
# Usage: hostkit/frontend/bench/update_pass.sh [BUILD_DIR] [COUNT] (default build/native, 10000)
set -eu
build=${1:-build/native}
count=${2:-10000}
command="$build/bin/msexport-host"
work=$(mktemp -d /tmp/msexport-update-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/hostkit/simulator/msxsim" -o "$work/one.mzML" --functions 1 --scans 20 --points 10 \
    >/dev/null
n=0
while [ "$n" -lt "$count" ]; do
    directory="$work/archive/day$((n / 100))"
    mkdir -p "$directory"
    cp "$work/one.mzML" "$directory/run$n.mzML"
    n=$((n + 1))
done
"$command" export -j 6 -o "$work/reports" "$work/archive" 2>/dev/null | tail -2 >&2
for pass in 1 2 3; do
    /usr/bin/time -f "update pass $pass: %e s, %M KiB" \
        "$command" export --update -o "$work/reports" "$work/archive" | tail -2 >&2
done
