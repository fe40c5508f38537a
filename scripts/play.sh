#!/usr/bin/env bash
# Builds Tradewyn and starts a local game on a copy of the default world in
# play/ (the shipped world/ stays clean). Usage: scripts/play.sh ["First Last"]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" g++ cmake make pkg-config libtelnet-dev
cmake -S "$root" -B "$root/build/play" -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF >/dev/null
cmake --build "$root/build/play" -j"$(nproc)" >/dev/null
if [ ! -f "$root/play/stock.dat" ]; then
  mkdir -p "$root/play"
  cp "$root"/world/*.dat "$root/play/"
fi
cd "$root/play"
if [ $# -gt 0 ]; then
  exec "$root/build/play/tradewyn6" -l "$1"
fi
exec "$root/build/play/tradewyn6" -l
