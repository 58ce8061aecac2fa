#!/usr/bin/env bash
# Everything the tests need, from a fresh Debian 12: packages, a normal build
# with all tests, an AddressSanitizer + UndefinedBehaviorSanitizer build with
# all tests, the fuzz corpora through the standalone runner, and a short
# libFuzzer run of every target (FUZZ_SECONDS each, 0 to skip).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/setup.sh

echo "== normal build"
scripts/build.sh default
ctest --preset default -LE fuzz -j "$jobs"

echo "== sanitizer build"
scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -LE fuzz -j "$jobs"

echo "== fuzz corpora (standalone runner, normal and sanitizer builds)"
ctest --preset default -L fuzz -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -L fuzz -j "$jobs"

seconds=${FUZZ_SECONDS:-10}
if [ "$seconds" != 0 ]; then
  echo "== libFuzzer, ${seconds}s a target"
  scripts/fuzz.sh --all "$seconds"
fi
echo "== all tests passed"
