#!/usr/bin/env bash
# Builds Tradewyn for Windows with Debian's mingw-w64 cross compilers, the
# libraries it links built for Windows from Debian's own source packages,
# checks that the programs need no DLL beyond Windows' own, and runs the
# unit tests under Wine, the end-to-end tests of the door under the Windows
# board stand-in (tests/e2e/windows/) and the same calls on Windows and
# Linux compared (scripts/windows_compare.sh). Installs what it needs on a
# fresh Debian machine.
# Usage: scripts/windows.sh [win32|win64]   (both when none is given)
#        scripts/windows.sh --setup        installs and fetches only
# Each test shard runs in a Wine prefix of its own in a temporary folder,
# whose wineserver is ended afterwards. The tests tests/windows_left_out.txt
# names are left out, each for the reason given there. The Linux side is
# TRADEWYN_LINUX_BUILD, by default build/test (scripts/test.sh's), built
# here as far as it is needed.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/windows_lib.sh
. "$root/scripts/windows_lib.sh"

setup_only=0
[ "${1:-}" = --setup ] && { setup_only=1; shift; }
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(win64 win32)

# The DLLs a program may import: Windows' own.
allowed_dlls="^(kernel32|msvcrt|advapi32|ws2_32|user32|ntdll|shell32|bcrypt)\.dll$"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tradewyn-windows.XXXXXX")
# Every prefix made here is a folder under the scratch folder; a server
# started here leaves its pid beside its prefix.
finish() {
  local prefix pid
  for prefix in "$scratch"/*/; do
    [ -f "$prefix/system.reg" ] || continue
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  for pid in "$scratch"/*.server-pid; do
    [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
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

# A Wine prefix is made once a run (wineboot takes seconds and fills 1.3
# GB); each prefix a run needs is that one with its files linked, not
# copied, but for the registry, which its server writes.
make_template_prefix() {
  template=$scratch/template
  [ -f "$template/system.reg" ] && return 0
  mkdir -p "$template"
  WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$template wineserver -w 2>/dev/null || true
}
new_prefix() {
  local reg
  cp -al "$template" "$1"
  for reg in "$template"/*.reg; do cp --remove-destination "$reg" "$1/"; done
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
    new_prefix "$prefix"
    (
      export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      cd "$(dirname "$tests")"
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
        timeout 1800 "$wine_loader" "$tests" --gtest_filter="$filter" --gtest_brief=1 \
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

# A Wine prefix of its own in the scratch folder, its server started here
# and kept for the runs that follow (ended by its pid at the finish). Sets
# wine_prefix.
start_prefix() {
  wine_prefix=$scratch/$1
  new_prefix "$wine_prefix"
  WINEPREFIX=$wine_prefix WINEDEBUG=-all wineserver -f -p 2>"$wine_prefix.server.log" &
  echo $! >"$wine_prefix.server-pid"
}

# The Linux programs and windows_e2e, which the board's tests and the
# comparison run beside the Windows programs.
linux_build() {
  linux=${TRADEWYN_LINUX_BUILD:-$root/build/test}
  [ -f "$linux/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$linux" -DTRADEWYN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
  cmake --build "$linux" -j"$jobs" --target tradewyn5 tradewyn6 windows_e2e >/dev/null
}

# The door under the board stand-in, from Linux (tests/e2e/windows/): the
# idle limit's minute in a prefix of its own beside the rest. They play at
# a frozen moment, which libfaketime gives 64-bit Windows programs alone
# (Wine's 32-bit side reads the clock through calls it does not reach).
start_board_tests() {
  local part filter
  board_pids=()
  for part in idle rest; do
    filter='*Idle*'
    [ "$part" = idle ] || filter='-*Idle*'
    start_prefix "$arch-board-$part"
    WINEPREFIX=$wine_prefix WINEDEBUG=-all TRADEWYN_WINDOWS_BUILD=$build TRADEWYN_WINE=$wine_loader \
      timeout 900 "$linux/tests/windows_e2e" --gtest_filter="$filter" --gtest_brief=1 \
      >"$scratch/$arch-board-$part.log" 2>&1 &
    board_pids+=($!)
  done
}

finish_board_tests() {
  local status=0 pid passed failed
  for pid in "${board_pids[@]}"; do wait "$pid" || status=1; done
  passed=$(cat "$scratch/$arch"-board-*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' |
    awk '{s += $1} END {print s + 0}')
  failed=$(cat "$scratch/$arch"-board-*.log | grep -c '^\[  FAILED  \] [A-Za-z].*(' || true)
  if [ "$status" -ne 0 ]; then
    step "the board's end-to-end tests failed on $arch:"
    tail -n 60 "$scratch/$arch"-board-*.log >&2
    [ "$failed" -gt 0 ] || failed=1
  fi
  echo "$arch-board: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

if [ "$setup_only" -eq 1 ]; then
  for arch in "${arches[@]}"; do
    windows_setup "$arch"
    build_sodium
    build_telnet
  done
  exit 0
fi

# Everything run under Wine for one machine's build; the caller gives the
# machine's names (windows_setup) and its build.
test_arch() {
  local status=0 door clock=()
  [ "$arch" = win64 ] && start_board_tests
  step "the unit tests under Wine"
  run_unit_tests "$build/tests/door_tests.exe" 1 >"$scratch/$arch-door.count" &
  door=$!
  run_unit_tests "$build/tests/tradewyn_tests.exe" "$shards" || status=1
  run_unit_tests "$build/tests/sysop_tests.exe" "$shards" || status=1
  wait "$door" || status=1
  cat "$scratch/$arch-door.count"
  step "the same calls on $arch and Linux"
  start_prefix "$arch-compare"
  [ "$arch" = win64 ] || clock=(--real-clock)
  WINEPREFIX=$wine_prefix TRADEWYN_WINE=$wine_loader \
    bash "$root/scripts/windows_compare.sh" "$linux" "$build" "${clock[@]}" || status=1
  if [ "$arch" = win64 ]; then
    step "the door under the Windows board stand-in"
    finish_board_tests || status=1
  fi
  return "$status"
}

# Each machine built in turn, with every processor; then both tested at
# once, each machine's lines kept together.
overall=0
shards=$((jobs < 8 ? 8 : jobs))  # at least 8: a few tests take minutes under Wine
for arch in "${arches[@]}"; do
  windows_setup "$arch"
  build_sodium
  build_telnet
  [ -n "${linux:-}" ] || linux_build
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
done
make_template_prefix
pids=()
for arch in "${arches[@]}"; do
  windows_setup "$arch" 2>/dev/null
  build=$root/build/$arch
  test_arch >"$scratch/$arch.log" 2>&1 &
  pids+=($!)
done
for i in "${!arches[@]}"; do
  wait "${pids[$i]}" || overall=1
  cat "$scratch/${arches[$i]}.log"
done
exit "$overall"
