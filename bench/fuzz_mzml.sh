#!/bin/sh
# Builds the mzML reader's libFuzzer target with clang (AddressSanitizer and UBSan on) and runs it
# for a bounded time, seeded with the reader's fixtures. Not part of CI.
#   bench/fuzz_mzml.sh [seconds]   (default 120; build in build-fuzz/, findings in build-fuzz/findings/)
set -eu
seconds="${1:-120}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DHOSTKIT_FUZZ=ON -DMSEXPORT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target hostkit_fuzz_mzml
corpus="$build/corpus"
mkdir -p "$corpus" "$build/findings"
cp "$root"/hostkit/tests/data/*.mzML "$corpus"/
cd "$build/findings"
exec "$build/hostkit/fuzz/hostkit_fuzz_mzml" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -dict="$root/hostkit/fuzz/mzml.dict" "$corpus"
