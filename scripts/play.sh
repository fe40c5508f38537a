#!/usr/bin/env bash
# Builds Tradewyn and starts a local game on a copy of the default world in
# play/ (the shipped world/ stays clean). Usage: scripts/play.sh ["First Last"]
# Each step says what it does: the first run installs and builds for a while.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
build=$root/build/play

# Runs a quiet build step; its output goes to a log that is shown on failure.
logged() {
  if ! "$@" >>"$build/build.log" 2>&1; then
    tail -n 30 "$build/build.log" >&2
    say "the step above failed; the whole output is in $build/build.log" >&2
    exit 1
  fi
}

packages=$(printf ', %s' "${build_packages[@]}")
say "checking the build tools (${packages#, })"
bash "$root/scripts/deps.sh" "${build_packages[@]}"
mkdir -p "$build"
: >"$build/build.log"
say "configuring the build in build/play"
logged cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF
say "building tradewyn5 and tradewyn6 (a minute or two the first time)"
logged cmake --build "$build" -j"$jobs"
if [ ! -f "$root/play/stock.dat" ]; then
  say "making a new game in play/ from the default world"
  mkdir -p "$root/play"
  cp "$root"/world/*.dat "$root/play/"
else
  say "going on with the game in play/ (delete play/ to start afresh)"
fi
say "starting tradewyn6; X at the main menu leaves"
cd "$root/play"
if [ $# -gt 0 ]; then
  exec "$build/tradewyn6" -l "$1"
fi
exec "$build/tradewyn6" -l
