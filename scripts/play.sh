#!/usr/bin/env bash
# Builds Tradewyn and starts a local game on a copy of the default world in
# play/ (the shipped world/ stays clean). Usage: scripts/play.sh ["First Last"]
# Each step says what it does: the first run installs and builds for a while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/play
step() { printf 'play.sh: %s\n' "$*"; }

# Runs a quiet build step; its output goes to a log that is shown on failure.
logged() {
  if ! "$@" >>"$build/build.log" 2>&1; then
    tail -n 30 "$build/build.log" >&2
    echo "play.sh: the step above failed; the whole output is in $build/build.log" >&2
    exit 1
  fi
}

step "checking the build tools (g++, cmake, make, pkg-config, libtelnet-dev, libsodium-dev)"
bash "$root/scripts/deps.sh" g++ cmake make pkg-config libtelnet-dev libsodium-dev
mkdir -p "$build"
: >"$build/build.log"
step "configuring the build in build/play"
logged cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF
step "building tradewyn5 and tradewyn6 (a minute or two the first time)"
logged cmake --build "$build" -j"$(nproc)"
if [ ! -f "$root/play/stock.dat" ]; then
  step "making a new game in play/ from the default world"
  mkdir -p "$root/play"
  cp "$root"/world/*.dat "$root/play/"
else
  step "going on with the game in play/ (delete play/ to start afresh)"
fi
step "starting tradewyn6; X at the main menu leaves"
cd "$root/play"
if [ $# -gt 0 ]; then
  exec "$build/tradewyn6" -l "$1"
fi
exec "$build/tradewyn6" -l
