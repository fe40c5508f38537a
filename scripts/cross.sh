#!/usr/bin/env bash
# Builds Tradewyn for another machine (arm64: 64-bit Raspberry Pi OS and
# Debian; armhf: 32-bit) with Debian's cross compilers and the target's
# libraries from Debian's multiarch packages, and runs its tests there under
# qemu-user. Usage: scripts/cross.sh arm64|armhf [--unit]
#   --unit  only the unit tests (no end-to-end runs of the programs)
# arm64 also plays scripted calls with both programs natively and under
# emulation and compares every screen byte and data file.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/cross_lib.sh
. "$root/scripts/cross_lib.sh"
arch=${1:-}
unit=0
[ "${2:-}" = "--unit" ] && unit=1
cross_setup "$arch"

build=$root/build/$arch
step "configuring in build/$arch ($triplet)"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triplet.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRADEWYN_WERROR=ON >/dev/null
step "building"
cmake --build "$build" -j"$jobs"
if [ "$unit" -eq 1 ] || [ "$binfmt" -eq 0 ]; then
  [ "$binfmt" -eq 1 ] || step "no binfmt here for $arch programs: the unit tests only"
  step "unit tests under qemu-$qemu_arch"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 \
    -LE e2e
  exit 0
fi
step "every test under qemu-$qemu_arch"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
step "the same calls natively and on $arch: screens and files compared"
bash "$root/scripts/cross_compare.sh" "$root/build/test" "$build"
