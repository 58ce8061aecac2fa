#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs what the program can
# do so far (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
bin=build/default
if [ -x "$bin/app/kvlm" ]; then
  exec "$bin/app/kvlm" "$@"
elif [ -x "$bin/tools/rules-selfplay" ]; then
  exec "$bin/tools/rules-selfplay" --games "${GAMES:-1000}" "$@"
else
  echo "Built. No runnable program yet: the test command exercises what exists."
fi
