#!/usr/bin/env bash
# Plays the same scripted calls with the programs of two builds (this
# machine's and another machine's, run under qemu-user) on copies of the
# default world, at the same frozen moment, and compares what each call
# sent and every data file it left, byte for byte.
# Usage: cross_compare.sh NATIVE_BUILD FOREIGN_BUILD
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/compare_calls.sh
. "$root/scripts/compare_calls.sh"
native=$1 foreign=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
calls=("${compare_calls[@]}")
play() {  # build program dir keys name
  (cd "$3" && printf '%s' "$4" |
    env LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME='2027-01-05 10:00:00' \
      FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC "$1/$2" -l "$5" >"$3.out" 2>"$3.err") || true
}
for program in tradewyn5 tradewyn6; do
  for i in "${!calls[@]}"; do
    for side in native foreign; do
      mkdir -p "$work/$program-$i"
      rm -rf "$work/$program-$i/$side"
      cp -r "$root/world" "$work/$program-$i/$side"
    done
    for name in "Jane Doe" "Ren Smith"; do
      play "$native" "$program" "$work/$program-$i/native" "${calls[$i]}" "$name"
      play "$foreign" "$program" "$work/$program-$i/foreign" "${calls[$i]}" "$name"
      for f in out err; do
        cmp -s "$work/$program-$i/native.$f" "$work/$program-$i/foreign.$f" || {
          echo "FAIL: $program call $i ($name): standard $f differs"; failed=1; }
      done
    done
    for f in stock.dat trduser.dat dayfile.dat; do
      cmp -s "$work/$program-$i/native/$f" "$work/$program-$i/foreign/$f" || {
        echo "FAIL: $program call $i: $f differs"; failed=1; }
    done
  done
done
[ "$failed" -eq 0 ] && echo "cross_compare: $((${#calls[@]} * 4)) calls, screens and files identical"
exit "$failed"
