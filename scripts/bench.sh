#!/usr/bin/env bash
# Builds and runs every benchmark; JSON results go to build/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
out=build/bench-results
mkdir -p "$out"
for bin in build/default/bench/*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name=${bin##*/}
  echo "== $name"
  "$bin" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
done
echo "results in $out"
