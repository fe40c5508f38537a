#!/usr/bin/env bash
# Includes run down the floors: flow/ -> league/ -> market/ reports/
# trading/ -> game/ -> data/ and door/ -> base/, and anything above base/
# may use the door link's public header, which lives apart from its inner
# ones, under include/door/. base/ is the lowest floor: it includes nothing
# of the project's outside itself. The trading desk opens the financial
# position, the one sideways include. league/ stands on market/ alone of
# the screens; its tests also trade. The sysop's tool, sysop/, is a roof
# beside flow/: it may use every floor below flow/ and flow/'s settings
# (its tests play calls, so they may use the rest of flow/), and nothing
# includes it. Within a folder no two files need each other: a file's
# header and source (and its Windows side) count as one, and none of them
# includes a header of another whose own files include one of theirs.
# Prints every include that breaks this and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

allowed() {  # allowed FROM_FOLDER INCLUDED_PATH FILE
  local from=$1 inc=$2 file=$3 to=${2%%/*}
  [ "$to" = "$from" ] && return 0
  [ "$from" = base ] && return 1
  [[ $to == door && -f include/$inc ]] && return 0
  [ "$to" = base ] && return 0
  case $from in
    data) return 1 ;;
    game) [ "$to" = data ] ;;
    market | reports) [[ $to == data || $to == game ]] ;;
    trading) [[ $to == data || $to == game || $inc == reports/financial_position.h ]] ;;
    league) [[ $to =~ ^(data|game|market)$ || ($to == trading && $file == *_test.cpp) ]] ;;
    flow) [[ $to =~ ^(data|game|market|reports|trading|league)$ ]] ;;
    sysop)
      [[ $to =~ ^(data|game|market|reports|trading|league)$ || $inc == flow/settings.h ||
        ($to == flow && $file == *_test.cpp) ]] ;;
    door) return 1 ;;
    *) return 0 ;;
  esac
}

bad=0
for from in base data game market reports trading league flow door sysop; do
  while IFS=: read -r file _ line; do
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    # Tests may use the test doubles.
    [[ $inc == tests/support/* && ($file == *_test.cpp || $file == *_test_windows.cpp) ]] && continue
    if ! allowed "$from" "$inc" "$file"; then
      echo "$file: includes $inc, which is not on a floor below $from/"
      bad=1
    fi
  done < <(grep -Hn '#include "' "$from"/*.h "$from"/*.cpp 2>/dev/null || true)
done
# Within a folder, the files of one name (x.h, x.cpp, x_windows.cpp) and
# those of another never include each other's headers both ways. Tests
# are left out: nothing includes them.
for from in base data game market reports trading league flow door sysop; do
  while read -r one other; do
    echo "$from/: $one and $other include each other's headers; move what both need" \
         "into one of them, or below both"
    bad=1
  done < <(
    for file in "$from"/*.h "$from"/*.c "$from"/*.cpp; do
      [[ -f $file && $file != *_test.cpp ]] || continue
      name=${file##*/}
      name=${name%.*}
      name=${name%_windows}
      sed -nE "s|^#include \"$from/([a-z0-9_]+)\.h\".*|\1|p" "$file" |
        while read -r used; do
          if [ "$used" != "$name" ]; then echo "$name $used"; fi
        done
    done | sort -u | awk '{ seen[$1 " " $2] = 1 }
      END { for (pair in seen) { split(pair, p, " ")
              if (p[1] < p[2] && ((p[2] " " p[1]) in seen)) print p[1], p[2] } }' | sort)
done

# The public headers use nothing but each other, and no inner header of the
# door link shares a public header's name.
while IFS=: read -r file _ line; do
  inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  if [ ! -f "include/$inc" ]; then
    echo "$file: includes $inc, which is not a public header under include/"
    bad=1
  fi
done < <(grep -rHn '#include "' include || true)
for public in include/door/*.h; do
  if [ -e "door/${public##*/}" ]; then
    echo "door/${public##*/}: shadows the public header $public"
    bad=1
  fi
done
exit $bad
