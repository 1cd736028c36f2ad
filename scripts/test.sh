#!/usr/bin/env bash
# Sets up the machine, checks that every tracked C++ file is formatted, builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# whole test suite; then builds the threaded library tests with
# ThreadSanitizer and runs them. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== Format check"
bash scripts/check-format.sh

# Let ccache reuse objects between checkouts in different folders (CI clones anew).
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Leaks inside Qt's and fontconfig's caches are not ours; everything else stays fatal.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    "-DKORVANTA_SANITIZE=address;undefined" -DKORVANTA_BUILD_BENCH=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --timeout 600

echo "== ThreadSanitizer build (threaded library tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANTA_SANITIZE=thread -DKORVANTA_BUILD_CLIENT=OFF
cmake --build build/tsan -j "$jobs"
# TSan of GCC 12 cannot map its shadow memory with the high address-space
# randomisation of recent kernels; run the tests without it.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -j "$jobs" --timeout 600
