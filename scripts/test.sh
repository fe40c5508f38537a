#!/usr/bin/env bash
# Builds Tradewyn twice (warnings as errors; then with the address and
# undefined-behaviour sanitizers) and runs every test in both builds; then
# builds the fuzz targets with clang and runs each for a few seconds
# (scripts/fuzz.sh runs them longer); then builds the Debian package,
# installs it and plays it (scripts/package_test.sh). With --foreign, the
# same for ARM boards (arm64, armhf) under qemu-user.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
bash "$root/scripts/deps.sh" "${build_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}"
run_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DTRADEWYN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}
run_build "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTRADEWYN_SANITIZE=ON
build_fuzzers
ctest --test-dir "$root/build/fuzz" --output-on-failure -j"$jobs" --timeout 300
bash "$root/scripts/package_test.sh"
# The builds for ARM boards, with their tests under qemu-user, when asked
# for (--foreign, or TRADEWYN_FOREIGN=1; CI asks): arm64 every test and its
# package, armhf the unit tests and its package.
if [ "${1:-}" = "--foreign" ] || [ "${TRADEWYN_FOREIGN:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    say "the ARM builds skipped: adding a dpkg architecture needs root or passwordless sudo"
  else
    bash "$root/scripts/cross.sh" arm64
    bash "$root/scripts/cross.sh" armhf --unit
    bash "$root/scripts/package_test.sh" --arch arm64
    bash "$root/scripts/package_test.sh" --arch armhf
  fi
fi
