#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs what the program can
# do so far (see README.md): the rules referee plays whole games between four
# robot players, then the network library logs in to a local stand-in game
# server with a version check, then the engine's widget gallery opens (or,
# without a display, its picture is written).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
bin=build/default
if [ -x "$bin/app/kvlm" ]; then
  exec "$bin/app/kvlm" "$@"
fi

echo "== ${GAMES:-1000} self-played games through the table referee"
"$bin/tools/rules-selfplay" --games "${GAMES:-1000}" "$@"

echo "== a version check against a local stand-in game server"
key=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
port=$((20000 + RANDOM % 20000))
"$bin/tests/peers/fake-game-server" --port "$port" --key "$key" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
"$bin/tests/peers/net-probe" --host 127.0.0.1 --port "$port" --key "$key"

echo "== the engine's widget gallery"
gallery="$bin/tools/engine-gallery/engine-gallery"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && "$gallery"; then
  exit 0
fi
snapshot="$PWD/$bin/artefacts/engine-gallery.png"
mkdir -p "$(dirname "$snapshot")"
"$gallery" --snapshot "$snapshot" >/dev/null
echo "no usable display: the gallery's picture is in $snapshot"
