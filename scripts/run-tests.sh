#!/usr/bin/env bash
# Runs the whole test suite twice: in ./build, then in ./build-asan, where every sanitizer report ends the
# test program and so fails its test. Both runs happen even when the first fails; the exit status tells
# whether both passed. Arguments go to both ctest calls (e.g. -R hafas).
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=1
echo "--- the same tests with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" "$@" || status=1
exit $status
