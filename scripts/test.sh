#!/usr/bin/env bash
# Builds Tradewyn twice (warnings as errors; then with the address and
# undefined-behaviour sanitizers) and runs every test in both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" g++ cmake make pkg-config libtelnet-dev libgtest-dev \
  libvterm-dev faketime strace
jobs=$(nproc)
run_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DTRADEWYN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}
run_build "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTRADEWYN_SANITIZE=ON
