#!/usr/bin/env bash
# Builds Tradewyn for Windows with Debian's mingw-w64 cross compilers, the
# libraries it links built for Windows from Debian's own source packages,
# checks that the programs need no DLL beyond Windows' own, and runs the
# unit tests under Wine. Installs what it needs on a fresh Debian machine.
# Usage: scripts/windows.sh [win32|win64]   (both when none is given)
# Each test shard runs in a Wine prefix of its own in a temporary folder,
# whose wineserver is ended afterwards. The tests tests/windows_left_out.txt
# names are left out, each for the reason given there.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/windows_lib.sh
. "$root/scripts/windows_lib.sh"

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(win64 win32)

# The DLLs a program may import: Windows' own.
allowed_dlls="^(kernel32|msvcrt|advapi32|ws2_32|user32|ntdll|shell32|bcrypt)\.dll$"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tradewyn-windows.XXXXXX")
prefixes=()
finish() {
  local prefix
  for prefix in "${prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap finish EXIT

# Every program's imports are Windows' own DLLs.
check_imports() {
  local exe dll bad=0
  for exe in "$@"; do
    [ -f "$exe" ] || continue
    while read -r dll; do
      if ! printf '%s\n' "$dll" | tr '[:upper:]' '[:lower:]' | grep -Eq "$allowed_dlls"; then
        step "$(basename "$exe") needs $dll, which is not Windows' own"
        bad=1
      fi
    done < <("$triplet-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  done
  return "$bad"
}

# The unit tests in `shards` parts side by side, each in a Wine prefix of
# its own (one wineserver each: one server for all serializes them).
run_unit_tests() {
  local tests=$1 shards=$2 filter status=0 i name
  name=$arch-$(basename "$tests" .exe)
  filter="-$(sed -n -e "/^$arch:/{s/^$arch: *//p;d}" -e '/^win[0-9]*:/d' -e '/^[A-Za-z]/p' \
    "$root/tests/windows_left_out.txt" | paste -sd:)"
  local pids=()
  for ((i = 0; i < shards; i++)); do
    local prefix=$scratch/$name-prefix$i
    prefixes+=("$prefix")
    (
      export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      mkdir -p "$prefix"
      wineboot -i >/dev/null 2>&1 || true
      cd "$(dirname "$tests")"
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        timeout 1800 wine "$tests" --gtest_filter="$filter" --gtest_brief=1 \
        >"$scratch/$name-shard$i.log" 2>&1
    ) &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
  done
  local passed failed
  passed=$(cat "$scratch/$name"-shard*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' |
    awk '{s += $1} END {print s + 0}')
  failed=$(cat "$scratch/$name"-shard*.log | grep -c '^\[  FAILED  \] [A-Za-z].*(' || true)
  grep -h -B20 '^\[  FAILED  \] [A-Za-z].*(' "$scratch/$name"-shard*.log >&2 || true
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    step "a shard of the $name tests ended without a verdict (crash or time-out):"
    tail -n 20 "$scratch/$name"-shard*.log >&2
    failed=1
  fi
  echo "$name: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

overall=0
for arch in "${arches[@]}"; do
  windows_setup "$arch"
  build_sodium
  build_telnet
  build=$root/build/$arch
  step "configuring in build/$arch ($triplet)"
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DTRADEWYN_WINDOWS_DEPS="$prefix" \
    -DTRADEWYN_WERROR=ON >/dev/null
  step "building"
  cmake --build "$build" -j"$jobs"
  step "checking that the programs need only Windows' own DLLs"
  check_imports "$build"/tradewyn5.exe "$build"/tradewyn6.exe "$build"/tradewyn-sysop.exe \
    "$build"/tests/tradewyn_tests.exe "$build"/tests/door_tests.exe "$build"/tests/sysop_tests.exe ||
    overall=1
  step "the unit tests under Wine"
  shards=$((jobs < 8 ? jobs : 8))
  run_unit_tests "$build/tests/tradewyn_tests.exe" "$shards" || overall=1
  run_unit_tests "$build/tests/door_tests.exe" 1 || overall=1
  run_unit_tests "$build/tests/sysop_tests.exe" "$shards" || overall=1
done
exit "$overall"
