#!/usr/bin/env bash
# Builds the zip for Windows boards, tradewyn-VERSION-win32.zip or
# -win64.zip, in build/package-ARCH and prints its path on the last line:
# the programs, the default world, README.txt for Windows sysops and the
# licence (both with CR LF line ends). Checks the zip's file list, its
# text files' line ends, the programs' DLLs and that its sysop's tool makes
# a game of its world under Wine before it says it is made; fails, saying
# what is missing, when a program could not be built.
# Usage: scripts/package_windows.sh win32|win64 (scripts/package.sh --arch
# win32|win64 calls it). Installs what it needs, as scripts/windows.sh does.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/windows_lib.sh
. "$root/scripts/windows_lib.sh"

windows_setup "${1:-}"
bash "$root/scripts/deps.sh" zip unzip >&2
build_sodium
if declare -F build_telnet >/dev/null; then
  build_telnet || true
  telnet_args=()
else
  find_telnet
  telnet_args=(-DTRADEWYN_LIBTELNET_SOURCE="$telnet_source")
fi
build=$root/build/package-$arch
step "configuring in build/package-$arch ($triplet)"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triplet.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF -DTRADEWYN_WERROR=OFF \
  -DTRADEWYN_WINDOWS_DEPS="$prefix" "${telnet_args[@]}" >/dev/null
step "building"
cmake --build "$build" -j"$jobs" >/dev/null

version=$(sed -n 's/^project(tradewyn VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=tradewyn-$version-$arch
stage=$build/$name
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/world"

# The programs a Windows board needs; every one that was built goes in,
# and a missing one is named and fails the script once the rest is checked.
programs=(tradewyn6.exe tradewyn5.exe tradewyn-sysop.exe)
missing=()
for program in "${programs[@]}"; do
  if [ -f "$build/$program" ]; then
    cp "$build/$program" "$stage/"
    "$triplet-strip" "$stage/$program"
  else
    missing+=("$program")
  fi
done
cp "$root"/world/*.dat "$stage/world/"
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$root/packaging/windows/README.txt" "$stage/README.txt"
crlf "$root/LICENSE" "$stage/LICENSE.txt"
(cd "$build" && zip -q -r -X "$name.zip" "$name")

# What the zip holds: exactly these files, and its texts in CR LF.
step "checking $name.zip"
expected=$( {
  for program in "${programs[@]}"; do [ -f "$stage/$program" ] && echo "$name/$program"; done
  for world in "$root"/world/*.dat; do echo "$name/world/$(basename "$world")"; done
  echo "$name/README.txt"
  echo "$name/LICENSE.txt"
} | sort)
held=$(unzip -Z1 "$build/$name.zip" | grep -v '/$' | sort)
if [ "$held" != "$expected" ]; then
  step "$name.zip does not hold what it should:"
  diff <(echo "$expected") <(echo "$held") >&2 || true
  exit 1
fi
for text in README.txt LICENSE.txt; do
  if unzip -p "$build/$name.zip" "$name/$text" | grep -q $'[^\r]$\|^$'; then
    step "$name.zip: $text has a line that does not end in CR LF"
    exit 1
  fi
done
for program in "${programs[@]}"; do
  [ -f "$stage/$program" ] || continue
  dlls=$("$triplet-objdump" -p "$stage/$program" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
  if grep -Evq '^(kernel32|msvcrt|advapi32|ws2_32|user32|ntdll|shell32|bcrypt)\.dll$' <<<"$dlls"; then
    step "$program needs a DLL that is not Windows' own: $(tr '\n' ' ' <<<"$dlls")"
    exit 1
  fi
done
# The sysop's tool from the unpacked zip makes a game of the world beside
# it, under Wine in a prefix of its own, whose server is ended after.
if [ -f "$stage/tradewyn-sysop.exe" ]; then
  step "making a game with the zip's tradewyn-sysop.exe under Wine"
  trial=$(mktemp -d "${TMPDIR:-/tmp}/tradewyn-zip.XXXXXX")
  made=0
  (
    export WINEPREFIX=$trial/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'wineserver -k 2>/dev/null || true' EXIT
    mkdir -p "$WINEPREFIX" && wineboot -i >/dev/null 2>&1 || true
    cd "$trial" && unzip -q "$build/$name.zip" && cd "$name" &&
      wine ./tradewyn-sysop.exe -w game new >/dev/null && wine ./tradewyn-sysop.exe -w game check >/dev/null &&
      cmp -s world/stock.dat game/stock.dat
  ) && made=1
  rm -rf "$trial"
  if [ "$made" -ne 1 ]; then
    step "the zip's tradewyn-sysop.exe could not make a game of its default world"
    exit 1
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  step "$name.zip lacks ${missing[*]}: not built here (tradewyn5.exe and tradewyn6.exe need libtelnet built for Windows, see scripts/windows_lib.sh)"
  exit 1
fi
ls "$build/$name.zip"
