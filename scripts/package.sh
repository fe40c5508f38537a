#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) in build/package and prints its
# path on the last line. Installs the build tools when missing.
# With --arch arm64 or --arch armhf it cross-builds the package for that
# machine (scripts/cross_lib.sh installs the cross compiler and the
# target's libraries) in build/package-ARCH. With --arch win32 or --arch
# win64 it makes the zip for Windows boards instead
# (scripts/package_windows.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
build=$root/build/package
cross=()
if [ "${1:-}" = "--arch" ] && [[ ${2:-} == win32 || ${2:-} == win64 ]]; then
  # A zip for Windows boards, not a Debian package.
  exec bash "$root/scripts/package_windows.sh" "$2"
elif [ "${1:-}" = "--arch" ]; then
  # shellcheck source=scripts/cross_lib.sh
  . "$root/scripts/cross_lib.sh"
  cross_setup "${2:-}"
  build=$root/build/package-$arch
  cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triplet.cmake"
    -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch")
elif [ $# -gt 0 ]; then
  step "unknown argument $1; usage: package.sh [--arch arm64|armhf|win32|win64]"
  exit 2
fi

step "checking the build tools"
bash "$root/scripts/deps.sh" "${build_packages[@]}" dpkg-dev >&2
step "configuring in $(basename "$build") (Debian's places: /usr/games, /usr/lib/games/tradewyn)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF \
  -DTRADEWYN_DEBIAN_LAYOUT=ON -DTRADEWYN_WERROR=OFF "${cross[@]}" >/dev/null
# Warnings are errors in the two test builds; here they are only shown
# (fortified glibc headers warn of a few more).
step "building"
cmake --build "$build" -j"$jobs" >/dev/null
step "making the package"
rm -f "$build"/tradewyn_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tradewyn_*.deb
