#!/usr/bin/env bash
# A whole msexport run over the host kit (both reports) against `msconvert --text` on the same
# mzML file, timed in one hyperfine run, with the peak memory of each.
# Usage: bench/versus_msconvert.sh [build dir] [mzML file]
#   defaults: build/native and the BSA1 acquisition of Debian's openms-doc
#   RUNS=n sets the number of timed runs (10).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
input=$(realpath "${2:-/usr/share/doc/openms/examples/BSA/BSA1.mzML}")
command -v msconvert >/dev/null || { echo "needs msconvert (Debian: libpwiz-tools)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian: hyperfine)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$input" .mzML)
mkdir -p "$work/data" "$work/host/integration" "$work/converted"
cp "$input" "$work/data/$name.mzML"
cp "$source_dir/hostkit/trelmo/ChrIntegrate.params" "$work/host/integration/"
printf 'designated\tdirectory\tname\tdescription\n*\t%s/\t%s\tbenchmark\n' "$work/data" "$name" \
    >"$work/host/samples.tsv"

export HOSTKIT_DIR="$work/host" LD_LIBRARY_PATH="$build/hostkit/lib"
msexport_run="$build/bin/msexport"
msconvert_run="msconvert --text -o $work/converted $work/data/$name.mzML"

"$msexport_run"
ls -l "$work/data"
hyperfine --warmup 1 --runs "${RUNS:-10}" -N -n msexport "$msexport_run" -n "msconvert --text" "$msconvert_run"

echo "peak memory (KiB):"
printf '  msexport          %s\n' "$(/usr/bin/time -f %M "$msexport_run" 2>&1 >/dev/null | tail -n 1)"
printf '  msconvert --text  %s\n' \
    "$(/usr/bin/time -f %M $msconvert_run 2>&1 >/dev/null | tail -n 1)"
