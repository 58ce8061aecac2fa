#!/usr/bin/env bash
# Fuzzes one target with clang's libFuzzer for N seconds:
#   scripts/fuzz.sh TARGET [SECONDS]      (TARGET as in fuzz/corpus/TARGET)
#   scripts/fuzz.sh --all [SECONDS]       every target in turn
# New inputs go to a scratch folder; the committed corpus is only read.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET|--all [SECONDS]}
seconds=${2:-60}
scripts/build.sh fuzz --target kvlm_fuzzers >/dev/null
# A sanitizer finding fails the run; options already set by the caller come
# later and win.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
run_one() {
  local name=$1
  local bin=build/fuzz/fuzz/fuzz_$name
  [ -x "$bin" ] || { echo "fuzz: no target $name" >&2; return 1; }
  local scratch
  scratch=$(mktemp -d)
  # An input that fails is kept under the build folder, not in the tree.
  mkdir -p build/fuzz/artifacts
  echo "fuzz: $name for ${seconds}s"
  set +e
  "$bin" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build/fuzz/artifacts/$name-" "$scratch" "fuzz/corpus/$name" 2>&1 | tail -n 12
  local rc=${PIPESTATUS[0]}
  set -e
  rm -rf "$scratch"
  return "$rc"
}
if [ "$target" = "--all" ]; then
  for bin in build/fuzz/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    run_one "${bin##*/fuzz_}"
  done
else
  run_one "$target"
fi
