#!/usr/bin/env bash
# The demo: a host directory with a sample list, a simulated acquisition and the integration
# parameters, then msexport run as the host runs it (no arguments), and a look at both reports.
# Usage: scripts/run-demo.sh [build dir]   (default build/native)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
demo="$build/demo"

rm -rf "$demo"
mkdir -p "$demo/host/integration" "$demo/data"
"$build/hostkit/simulator/msxsim" -o "$demo/data/demo.mzML" --manifest "$demo/data/demo.json" \
    --functions 2 --scans 400 --points 500 --precision 32 --compression zlib
[[ -f "$source_dir/hostkit/trelmo/ChrIntegrate.params" ]] && cp "$source_dir/hostkit/trelmo/ChrIntegrate.params" "$demo/host/integration/"
printf 'designated\tdirectory\tname\tdescription\n*\t%s/\tdemo\tsimulated demo acquisition\n' \
    "$demo/data" >"$demo/host/samples.tsv"

echo "host directory: $demo/host"
echo "running: $build/bin/msexport"
(cd "$demo" && HOSTKIT_DIR="$demo/host" LD_LIBRARY_PATH="$build/hostkit/lib" "$build/bin/msexport")

for report in "$demo/data/demo.txt" "$demo/data/demopkdet.txt"; do
    echo
    echo "== $report ($(wc -l <"$report") lines); the first lines:"
    head -n 8 "$report" | tr -d '\r'
done
echo
echo "== the peak report (the second half of the trace file):"
awk '/^TIC\r?$/ {seen++} seen >= 2' "$demo/data/demopkdet.txt" | tr -d '\r' | head -n 24
