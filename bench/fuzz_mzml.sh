#!/bin/sh
# Builds the host kit's libFuzzer target with clang (AddressSanitizer and UBSan on) and runs it for
# a bounded time over the reader and the three libraries' operations, seeded with the reader's
# fixtures (plain, indexed, gzip) and the seeds of the target's modes (gzip-wrapped input, a run
# of white space past the scan chunk). Then replays the corpus once under source-based coverage and
# prints the coverage of the reader's files. Not part of CI; needs Debian's clang,
# libclang-rt-14-dev and llvm.
#   bench/fuzz_mzml.sh [seconds]   (default 600; builds in build-fuzz/ and build-fuzz-cov/,
#                                   findings in build-fuzz/findings/)
set -eu
seconds="${1:-600}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
coverage="$root/build-fuzz-cov"
jobs="${JOBS:-6}"

configure() {  # directory, extra compiler flags
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined $2" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined $2" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined $2" \
        -DHOSTKIT_FUZZ=ON -DMSEXPORT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$1" --target hostkit_fuzz_mzml -j "$jobs"
}

configure "$build" ""
corpus="$build/corpus"
# The target's workspace (a host directory and the data file of each input) lives in a temporary
# directory of this run's own, removed at the end even after a crash or a timeout.
TMPDIR="$build/tmp"
export TMPDIR
rm -rf "$TMPDIR"
mkdir -p "$corpus" "$build/findings" "$TMPDIR"
cp "$root"/hostkit/tests/data/*.mzML "$root"/hostkit/tests/data/*.mzML.gz \
    "$root"/hostkit/fuzz/seeds/* "$corpus"/
status=0
(cd "$build/findings" &&
    "$build/hostkit/fuzz/hostkit_fuzz_mzml" -max_total_time="$seconds" -max_len=65536 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -dict="$root/hostkit/fuzz/mzml.dict" "$corpus") || status=$?

configure "$coverage" "-fprofile-instr-generate -fcoverage-mapping"
profile="$coverage/corpus.profraw"
LLVM_PROFILE_FILE="$profile" "$coverage/hostkit/fuzz/hostkit_fuzz_mzml" -runs=0 "$corpus" \
    >/dev/null 2>&1
llvm-profdata merge -sparse "$profile" -o "$coverage/corpus.profdata"
# The reader is a shared library of its own: its counters are read from it.
reader="$(ls "$coverage"/hostkit/lib/libhostkit_mzml.so* 2>/dev/null | head -n 1)"
llvm-cov report "$coverage/hostkit/fuzz/hostkit_fuzz_mzml" ${reader:+-object "$reader"} \
    -instr-profile="$coverage/corpus.profdata" \
    "$root"/hostkit/mzml/src/*.cpp "$root"/hostkit/rawdata/*.cpp "$root"/hostkit/hostbridge/*.cpp \
    "$root"/hostkit/trelmo/TrelmoApi.cpp
echo "workspaces left by the runs: $(ls -d "$TMPDIR"/hostkit-fuzz-* 2>/dev/null | wc -l)"
rm -rf "$TMPDIR"
exit "$status"
