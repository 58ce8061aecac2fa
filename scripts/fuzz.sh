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
run_one() {
  local name=$1
  local bin=build/fuzz/fuzz/fuzz_$name
  [ -x "$bin" ] || { echo "fuzz: no target $name" >&2; return 1; }
  local scratch
  scratch=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  "$bin" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    "$scratch" "fuzz/corpus/$name" 2>&1 | tail -n 12
  local rc=${PIPESTATUS[0]}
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
