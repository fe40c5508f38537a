#!/usr/bin/env bash
# The programs must never load a library from the folder they run in (the
# world folder, where anyone who can leave a file could plant one): every
# RUNPATH entry, in the build tree and installed, is absolute or starts at
# $ORIGIN, and a program started beside a broken libm.so.6 still runs.
# Usage: runpath_test.sh BUILD_DIR PROGRAM...
set -euo pipefail
build=$1; shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

check_entries() {
  local program=$1 tag value entry
  for tag in RUNPATH RPATH; do
    value=$(readelf -d "$program" | sed -n "s/.*($tag).*\[\(.*\)\]$/\1/p")
    [ -n "$value" ] || continue
    # A trailing colon is an empty entry too, so split with a sentinel.
    IFS=':' read -r -a entries <<<"$value:x"
    for entry in "${entries[@]:0:${#entries[@]}-1}"; do
      case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *) echo "FAIL: $program: $tag entry \"$entry\" in [$value] is empty or relative"
           failed=1 ;;
      esac
    done
  done
}

runs_beside_planted_library() {
  local program=$1
  mkdir -p "$scratch/world"
  : >"$scratch/world/libm.so.6"
  : >"$scratch/world/libdoorlink.so.6"
  : >"$scratch/world/libdoorlink.so.5"
  if ! (cd "$scratch/world" && "$program" --version >/dev/null); then
    echo "FAIL: $program does not start in a folder holding an empty libm.so.6"
    failed=1
  fi
}

cmake --install "$build" --prefix "$scratch/installed" >/dev/null
for program in "$@"; do
  installed="$scratch/installed/bin/$(basename "$program")"
  for p in "$program" "$installed"; do
    check_entries "$p"
    runs_beside_planted_library "$p"
  done
done
[ "$failed" -eq 0 ] && echo "every RUNPATH entry is absolute or at \$ORIGIN"
exit "$failed"
