#!/usr/bin/env bash
# The demo: a simulated acquisition exported through the front command (a host directory of its
# own, msexport run as the host runs it), a look at both reports, and a picture of the trace file.
# Usage: scripts/run-demo.sh [build dir]   (default build/native)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
demo="$build/demo"
front="$build/bin/msexport-host"

rm -rf "$demo"
mkdir -p "$demo/data"
"$build/hostkit/simulator/msxsim" -o "$demo/data/demo.mzML" --manifest "$demo/data/demo.json" \
    --functions 2 --scans 400 --points 500 --precision 32 --compression zlib
"$front" init "$demo/host"
echo "running: $front --host $demo/host export $demo/data/demo.mzML"
"$front" --host "$demo/host" export "$demo/data/demo.mzML"

for report in "$demo/data/demo.txt" "$demo/data/demopkdet.txt"; do
    echo
    echo "== $report ($(wc -l <"$report") lines); the first lines:"
    head -n 8 "$report" | tr -d '\r'
done
echo
echo "== the peak report (the second half of the trace file):"
awk '/^TIC\r?$/ {seen++} seen >= 2' "$demo/data/demopkdet.txt" | tr -d '\r' | head -n 24
echo
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
    echo "== the picture of the trace file: $("$front" plot "$demo/data/demopkdet.txt")"
else
    echo "== no picture: msexport-host plot needs python3-matplotlib"
fi
