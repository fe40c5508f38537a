#!/usr/bin/env bash
# Builds Tradewyn twice (warnings as errors; and with the address and
# undefined-behaviour sanitizers) and runs every test in both builds;
# builds the fuzz targets with clang and runs each for a few seconds
# (scripts/fuzz.sh runs them longer); builds the Debian package, installs
# it and plays it (scripts/package_test.sh). The four run at once. With
# --foreign, the same for ARM boards (arm64, armhf) under qemu-user, and
# beside them the Windows builds (win64, win32) with their tests under Wine
# (scripts/windows.sh).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
bash "$root/scripts/deps.sh" "${build_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}"
logs=$root/build/logs
# The test builds keep line tables only (-g1): enough for a sanitizer's or
# a debugger's backtrace, at a quarter less compile time.
run_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DTRADEWYN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}
run_step() {
  case $1 in
    test) run_build "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" ;;
    asan) run_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      -DTRADEWYN_SANITIZE=ON ;;
    fuzz)
      build_fuzzers
      ctest --test-dir "$root/build/fuzz" --output-on-failure -j"$jobs" --timeout 300 ;;
    package) bash "$root/scripts/package_test.sh" ;;
    windows) bash "$root/scripts/windows.sh" ;;
  esac
}
if [ "${1:-}" = --step ]; then
  TIMEFORMAT='%0Rs, cpu %0Us user %0Ss system'
  if ! { time run_step "$2" >"$logs/$2.log" 2>&1; } 2>"$logs/$2.time"; then
    echo "test.sh: $2 FAILED after $(cat "$logs/$2.time"); the end of build/logs/$2.log:"
    tail -n 60 "$logs/$2.log"
    exit 1
  fi
  echo "test.sh: $2 passed in $(cat "$logs/$2.time") (build/logs/$2.log)"
  # The counts of the test programs a step runs outside ctest.
  grep -E '^[a-z0-9_-]+: [0-9]+ passed, [0-9]+ failed$' "$logs/$2.log" || true
  exit 0
fi
# The two test builds, the fuzz build and the package at once, each with
# its log; their compiles share $jobs slots through make's job server
# (cmake --build without -j takes its slots from it).
mkdir -p "$logs"
printf 'all: test asan fuzz package\n.PHONY: all test asan fuzz package\ntest asan fuzz package:\n\t+@bash "%s" --step $@\n' \
  "$root/scripts/test.sh" |
  make --no-print-directory -k -j"$jobs" -f -
# The builds for ARM boards, with their tests under qemu-user, when asked
# for (--foreign, or TRADEWYN_FOREIGN=1; CI asks): arm64 every test and its
# package, armhf the unit tests and its package.
if [ "${1:-}" = "--foreign" ] || [ "${TRADEWYN_FOREIGN:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    say "the ARM and Windows builds skipped: adding a dpkg architecture needs root or passwordless sudo"
  else
    # Windows' packages and sources first (one install at a time), then its
    # builds and tests beside the ARM ones.
    bash "$root/scripts/windows.sh" --setup
    bash "$root/scripts/test.sh" --step windows &
    windows=$!
    arm=0
    {
      bash "$root/scripts/cross.sh" arm64 &&
        bash "$root/scripts/cross.sh" armhf --unit &&
        bash "$root/scripts/package_test.sh" --arch arm64 &&
        bash "$root/scripts/package_test.sh" --arch armhf
    } || arm=1
    wait "$windows" || arm=1
    exit "$arm"
  fi
fi
