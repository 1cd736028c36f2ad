#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (assertions on), and runs each for a given time.
# A target's seed corpus is <folder>/corpus/<name>/ of its fuzz folder
# (<module>/tests/fuzz/, the client's client/tests/<feature>/fuzz/); inputs
# the fuzzer adds go to build/fuzz/corpus/<name>/ (not committed). Crash,
# leak, timeout and out-of-memory inputs are saved in the fuzz folder's
# crashes/<name>/, where the replay test
# fuzz_replay_<name> of the normal build runs them from then on: commit them
# with the fix.
#
# Usage: scripts/fuzz.sh [seconds per target (default 60)] [target name...]
# Environment: FUZZ_JOBS (build jobs, default 3), FUZZ_ARGS (more libFuzzer
# options, e.g. "-max_len=65536").
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
wanted=("$@")

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
build=build/fuzz

# The client's readers have targets too: the client library is built, but
# only for the targets asked for (all by default).
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    "-DKORVANTA_SANITIZE=address;undefined" -DKORVANTA_BUILD_FUZZERS=ON \
    -DKORVANTA_BUILD_TESTS=OFF -DKORVANTA_BUILD_CLIENT=ON -DKORVANTA_BUILD_BENCH=OFF
targets=(--target korvanta_fuzzers)
if [ ${#wanted[@]} -gt 0 ]; then
    targets=()
    for name in "${wanted[@]}"; do
        targets+=(--target "${name}_fuzzer")
    done
fi
cmake --build "$build" -j "${FUZZ_JOBS:-3}" "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
while IFS= read -r corpus; do
    name=$(basename "$corpus")
    if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $name " ]]; then
        continue
    fi
    fuzzer="$build/fuzz-bin/${name}_fuzzer"
    if [ ! -x "$fuzzer" ]; then
        echo "fuzz: no program for $corpus" >&2
        failed+=("$name")
        continue
    fi
    crashes="$(dirname "$(dirname "$corpus")")/crashes/$name"
    work="$build/corpus/$name"
    mkdir -p "$crashes" "$work"
    echo "== $name: ${seconds} s"
    # shellcheck disable=SC2086
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$crashes/" ${FUZZ_ARGS:-} "$work" "$corpus"; then
        failed+=("$name")
    fi
    rmdir "$crashes" 2>/dev/null || true # keep no empty folder
done < <(find . -path ./build -prune -o -type d -path '*/fuzz/corpus/*' -print | sort)

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: inputs that fail were saved for: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: no failure"
