#!/usr/bin/env bash
# Plays the same scripted calls with the Linux programs of one build and the
# Windows programs of another under Wine, on copies of the default world,
# and compares what each call sent, every data file it left and its log
# lines (their stamps and pids aside), byte for byte. Then carries a world
# folder from a Linux board to a Windows one and back, a call on each, and
# compares it with the same calls on Linux alone.
# Usage: windows_compare.sh LINUX_BUILD WINDOWS_BUILD [--real-clock]
# The Windows calls run at one frozen moment (libfaketime), as the Linux
# ones do; with --real-clock (32-bit Windows: Wine's 32-bit side reads the
# clock through calls libfaketime does not reach) at the real clock, and
# each Linux call at the moment its Windows twin's log says it began.
# WINEPREFIX names a Wine prefix whose server runs; TRADEWYN_WINE the Wine
# loader for the build's machine (/usr/lib/wine/wine64 or .../wine).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/compare_calls.sh
. "$root/scripts/compare_calls.sh"
linux=$1 windows=$2
real_clock=0
[ "${3:-}" = --real-clock ] && real_clock=1
wine=${TRADEWYN_WINE:-wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
frozen='2027-01-05 10:00:00'
preload='/usr/$LIB/faketime/libfaketime.so.1'

# play SIDE PROGRAM DIR KEYS NAME MOMENT: one local call, its screens and
# errors into DIR.out and DIR.err. An empty MOMENT: the real clock.
play() {
  local side=$1 program=$2 dir=$3 keys=$4 name=$5 moment=$6 clock=()
  [ -z "$moment" ] || clock=(LD_PRELOAD="$preload" FAKETIME="$moment" FAKETIME_DONT_FAKE_MONOTONIC=1)
  if [ "$side" = linux ]; then
    (cd "$dir" && printf '%s' "$keys" |
      env "${clock[@]}" TZ=UTC "$linux/$program" -l "$name" >"$dir.out" 2>"$dir.err") || true
  else
    # NO_FAKE_STAT: Wine compares a file's stamp with its own to see whether
    # the prefix needs updating.
    (cd "$dir" && printf '%s' "$keys" |
      env "${clock[@]}" NO_FAKE_STAT=1 TZ=UTC WINEDEBUG=-all "$wine" "$windows/$program.exe" \
        -l "$name" >"$dir.out" 2>"$dir.err") || true
  fi
}

# The moment the last call in DIR began, from its log.
began() { sed -n 's/^\([0-9-]* [0-9:]*\) .*call start: .*/\1/p' "$1/twy.log" | tail -n 1; }

# The log's lines without their stamps and pids.
log_lines() { sed 's/^[0-9-]* [0-9:]* //; s/ pid [0-9]*: /: /' "$1/twy.log"; }

same() {  # what file-a file-b
  cmp -s "$2" "$3" || { echo "FAIL: $1 differs"; diff <(cat -v "$2") <(cat -v "$3") | head -n 8; failed=1; }
}

same_world() {  # what dir-a dir-b
  local f
  for f in stock.dat trduser.dat dayfile.dat; do same "$1: $f" "$2/$f" "$3/$f"; done
  same "$1: twy.log's lines" <(log_lines "$2") <(log_lines "$3")
}

# The Windows call first, then the Linux one at its moment.
play_pair() {  # program dir-prefix keys name
  local moment=$frozen
  [ "$real_clock" -eq 0 ] || moment=""
  play windows "$1" "$2/windows" "$3" "$4" "$moment"
  [ "$real_clock" -eq 0 ] || moment=$(began "$2/windows")
  play linux "$1" "$2/linux" "$3" "$4" "$moment"
  local f
  for f in out err; do same "$1 ($4): standard $f" "$2/linux.$f" "$2/windows.$f"; done
}

calls_played=0
for program in tradewyn5 tradewyn6; do
  for i in "${!compare_calls[@]}"; do
    for side in linux windows; do
      mkdir -p "$work/$program-$i"
      cp -r "$root/world" "$work/$program-$i/$side"
    done
    for name in "Jane Doe" "Ren Smith"; do
      play_pair "$program" "$work/$program-$i" "${compare_calls[$i]}" "$name"
      calls_played=$((calls_played + 1))
    done
    same_world "$program call $i" "$work/$program-$i/linux" "$work/$program-$i/windows"
  done
done

# A world carried from a Linux board to a Windows one and back (copied as
# a sysop copies a folder), a call on each, against the same three calls
# on Linux alone at the same moments.
trip=$work/trip
mkdir -p "$trip"
cp -r "$root/world" "$trip/linux-alone"
cp -r "$root/world" "$trip/on-linux"
moment1=$frozen
[ "$real_clock" -eq 0 ] || moment1=$(date -u '+%F %T')
play linux tradewyn6 "$trip/on-linux" "${compare_calls[0]}" "Jane Doe" "$moment1"
cp -r "$trip/on-linux" "$trip/on-windows"
moment2=$frozen
[ "$real_clock" -eq 0 ] || moment2=""
play windows tradewyn6 "$trip/on-windows" "${compare_calls[1]}" "Ren Smith" "$moment2"
[ "$real_clock" -eq 0 ] || moment2=$(began "$trip/on-windows")
cp -r "$trip/on-windows" "$trip/back-on-linux"
play linux tradewyn6 "$trip/back-on-linux" "${compare_calls[0]}" "Ren Smith" "$moment2"
for step in on-linux on-windows back-on-linux; do cp "$trip/$step.out" "$trip/trip-$step.out"; done
play linux tradewyn6 "$trip/linux-alone" "${compare_calls[0]}" "Jane Doe" "$moment1"
same "the trip's first call (Linux)" "$trip/linux-alone.out" "$trip/trip-on-linux.out"
play linux tradewyn6 "$trip/linux-alone" "${compare_calls[1]}" "Ren Smith" "$moment2"
same "the trip's second call (on Windows)" "$trip/linux-alone.out" "$trip/trip-on-windows.out"
play linux tradewyn6 "$trip/linux-alone" "${compare_calls[0]}" "Ren Smith" "$moment2"
same "the trip's last call (back on Linux)" "$trip/linux-alone.out" "$trip/trip-back-on-linux.out"
same_world "the world after its trip" "$trip/linux-alone" "$trip/back-on-linux"

[ "$failed" -eq 0 ] &&
  echo "windows_compare: $calls_played calls and a world's trip to Windows and back, screens, files and log lines identical"
exit "$failed"
