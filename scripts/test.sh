#!/usr/bin/env bash
# Everything the tests need, from a fresh Debian 12: packages, a normal build
# with all tests, an AddressSanitizer + UndefinedBehaviorSanitizer build with
# all tests, a fully optimised (Release) build, the fuzz corpora through the
# standalone runner, and a short libFuzzer run of every target (FUZZ_SECONDS
# each, 0 to skip). The threaded layers also run under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/setup.sh
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run=0
# Runs ctest with the given arguments and keeps its output for the summary.
suite() {
  run=$((run + 1))
  ctest "$@" 2>&1 | tee "$logs/$run.log"
  return "${PIPESTATUS[0]}"
}
sanitized() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"
}

echo "== normal build"
scripts/build.sh default
suite --preset default -LE fuzz -j "$jobs"

echo "== sanitizer build"
scripts/build.sh asan
sanitized suite --preset asan -LE fuzz -j "$jobs"

echo "== thread-sanitizer build of the threaded layers (message layer, display, connection, audio and music, FTP worker, game server)"
scripts/build.sh tsan --target platform_msg_tests platform_display_tests net_conn_tests platform_audio_tests \
  engine_sound_tests engine_window_ftp_tests peer_game_server_tests
# One OpenMP thread: the synthesiser's loader would otherwise run a thread
# pool whose futex hand-offs ThreadSanitizer cannot see.
for t in tests/platform/platform_msg_tests tests/platform/display/platform_display_tests tests/net/net_conn_tests \
  tests/platform/audio/platform_audio_tests tests/engine/core/sound/engine_sound_tests \
  tests/engine/core/window/engine_window_ftp_tests tests/peers/peer_game_server_tests; do
  OMP_NUM_THREADS=1 TSAN_OPTIONS=halt_on_error=1 "build/tsan/$t" --gtest_brief=1
done
echo "== optimised build (Release, -O3): it must build with warnings as errors too"
scripts/build.sh release >/dev/null

echo "== fuzz corpora (standalone runner, normal and sanitizer builds)"
suite --preset default -L fuzz -j "$jobs"
sanitized suite --preset asan -L fuzz -j "$jobs"

seconds=${FUZZ_SECONDS:-10}
if [ "$seconds" != 0 ]; then
  echo "== libFuzzer, ${seconds}s a target"
  scripts/fuzz.sh --all "$seconds"
fi
# ctest prints "N% tests passed, F tests failed out of T" per run.
total=0
for f in "$logs"/*.log; do
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$f" | tail -n 1)
  total=$((total + ${n:-0}))
done
echo "== all suites passed"
echo "total: $total passed, 0 failed"
