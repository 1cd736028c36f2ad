#!/usr/bin/env bash
# Sets up the machine, checks that every tracked C++ file is formatted, builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# whole test suite; then builds the threaded library tests with
# ThreadSanitizer and runs them. Fails on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every phase is timed; the table is printed at the end, after a failure too,
# so that a slow phase shows in every CI log.
phase_names=()
phase_seconds=()
phase_current=""
phase_started=0
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
end_phase() {
    if [[ -n "$phase_current" ]]; then
        phase_names+=("$phase_current")
        phase_seconds+=($((SECONDS - phase_started)))
        phase_current=""
    fi
}
phase() {
    end_phase
    phase_current="$1"
    phase_started=$SECONDS
    echo "== $1"
}
report_phases() {
    local status=$?
    local failed="$phase_current"
    end_phase
    echo "== Phase times ($(nproc) cores; load average $load_at_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
    local i
    for i in "${!phase_names[@]}"; do
        local mark=""
        if [[ $status -ne 0 && "${phase_names[$i]}" == "$failed" ]]; then
            mark="  FAILED"
        fi
        printf '%-52s %4d:%02d%s\n' "${phase_names[$i]}" $((phase_seconds[i] / 60)) \
            $((phase_seconds[i] % 60)) "$mark"
    done
    printf '%-52s %4d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
    return $status
}
trap report_phases EXIT

phase "Set-up (scripts/setup.sh)"
bash scripts/setup.sh

phase "Format check"
bash scripts/check-format.sh

# Let ccache reuse objects between checkouts in different folders (CI clones anew),
# and the objects compiled with the client's precompiled headers.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

jobs=$(nproc)
# The sanitizer builds use clang: it compiles this code base in about half of
# GCC's time with both sanitizers on, and its programs start faster. (The
# client's own build, scripts/run.sh, stays with the system compiler.)
compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
# Line tables are all that the sanitizers' reports and a stack in gdb need;
# full debug information cost a tenth of the builds' time.
compilers+=(-DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
# A build folder configured with another compiler is made anew: CMake would
# drop its cache for the new compiler and with it this run's other options
# (the sanitizers, the build type), building the tests without sanitizers.
for dir in build/asan build/tsan; do
    if [[ -f "$dir/CMakeCache.txt" ]] &&
        ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(/usr/bin/\)\?clang++$' "$dir/CMakeCache.txt"; then
        echo "$dir was configured with another compiler: removing it"
        rm -rf "$dir"
    fi
done
export CTEST_OUTPUT_ON_FAILURE=1
# Leaks inside Qt's and fontconfig's caches are not ours; everything else stays fatal.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

phase "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compilers[@]}" \
    "-DKORVANTA_SANITIZE=address;undefined" -DKORVANTA_BUILD_BENCH=ON
cmake --build build/asan -j "$jobs"

phase "AddressSanitizer + UndefinedBehaviorSanitizer tests"
# Two jobs more than cores: the tests that draw in a window run in two lanes
# (tavrix_ui_window_test in client/tests/CMakeLists.txt) beside a test a core,
# and most client tests wait on timers and peers more than they compute.
ctest --test-dir build/asan -j "$((jobs + 2))" --timeout 600

phase "ThreadSanitizer build (threaded library tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${compilers[@]}" \
    -DKORVANTA_SANITIZE=thread -DKORVANTA_BUILD_CLIENT=OFF
cmake --build build/tsan -j "$jobs"

phase "ThreadSanitizer tests"
# TSan of clang 14 and GCC 12 cannot map its shadow memory with the high address-space
# randomisation of recent kernels; run the tests without it.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -j "$jobs" --timeout 600
