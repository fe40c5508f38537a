#!/usr/bin/env bash
# Includes run down the floors: flow/ -> league/ -> market/ reports/
# trading/ -> game/ -> data/, and anything may use door/door_link.h. The
# trading desk opens the financial position, the one sideways include. The
# sysop's tool, sysop/, is a roof beside flow/: it may use every floor and
# flow/'s settings, and nothing includes it. Prints every include that
# breaks this and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

allowed() {  # allowed FROM_FOLDER INCLUDED_PATH FILE
  local from=$1 inc=$2 file=$3 to=${2%%/*}
  [ "$inc" = door/door_link.h ] && return 0
  [ "$to" = "$from" ] && return 0
  case $from in
    data) return 1 ;;
    game) [ "$to" = data ] ;;
    market | reports) [[ $to == data || $to == game ]] ;;
    trading) [[ $to == data || $to == game || $inc == reports/financial_position.h ]] ;;
    league) [[ $to =~ ^(data|game|market|reports|trading)$ ]] ;;
    flow) [[ $to =~ ^(data|game|market|reports|trading|league)$ ]] ;;
    sysop) [[ $to =~ ^(data|game|market|reports|trading|league|flow|sysop)$ ]] ;;
    door) return 1 ;;
    *) return 0 ;;
  esac
}

bad=0
for from in data game market reports trading league flow door sysop; do
  while IFS=: read -r file _ line; do
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    # Tests may use the test doubles.
    [[ $inc == tests/support/* && $file == *_test.cpp ]] && continue
    if ! allowed "$from" "$inc" "$file"; then
      echo "$file: includes $inc, which is not on a floor below $from/"
      bad=1
    fi
  done < <(grep -Hn '#include "' "$from"/*.h "$from"/*.cpp 2>/dev/null || true)
done
exit $bad
