#!/usr/bin/env bash
# Runs the whole test suite: the tests in ./build, the same tests in ./build-asan, where every sanitizer
# report ends the test program and so fails its test, and then every fuzz target for a short, bounded time
# (VELMORA_FUZZ_SECONDS per target, default 20; 0 leaves fuzzing out, as does passing ctest arguments).
# Every part runs even when an earlier one fails; the exit status tells whether all passed. Arguments go to
# both ctest calls (e.g. -R hafas).
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=1
echo "--- the same tests with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" "$@" || status=1
fuzz_seconds="${VELMORA_FUZZ_SECONDS:-20}"
if [ $# -eq 0 ] && [ "$fuzz_seconds" != "0" ]; then
    echo "--- every fuzz target for ${fuzz_seconds} s (build-fuzz)"
    ./scripts/fuzz.sh "$fuzz_seconds" || status=1
fi
exit $status
