#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) in build/package and prints its
# path on the last line. Installs the build tools when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/package
step() { printf 'package.sh: %s\n' "$*" >&2; }

step "checking the build tools"
bash "$root/scripts/deps.sh" g++ cmake make pkg-config libtelnet-dev libsodium-dev dpkg-dev >&2
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
step "configuring in build/package (Debian's places: /usr/games, /usr/lib/games/tradewyn)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF \
  -DTRADEWYN_DEBIAN_LAYOUT=ON -DTRADEWYN_WERROR=OFF >/dev/null
# Warnings are errors in the two test builds; here they are only shown
# (fortified glibc headers warn of a few more).
step "building"
cmake --build "$build" -j"$jobs" >/dev/null
step "making the package"
rm -f "$build"/tradewyn_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tradewyn_*.deb
