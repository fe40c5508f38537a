#!/usr/bin/env bash
# The host's nightly line of the shipped league crontab, run by sh with a
# stand-in for the tool, each time with one step ending as it may: every
# step that must follow still runs. A league day that finds a board late
# exits with 1 once its packets are written: they go out all the same, and
# its own board applies its market; so it does when a send exits with 1 for
# a board's packets it could not name. A step that fails before the league
# day stops it (a league day on reports not taken would miss them).
# Usage: check_cron.sh SOURCE_DIR. Prints what went wrong and fails.
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The line with the league day, commented out or not, without its times.
line=$(grep -m1 -- '-w $L league day' "$src/packaging/examples/tradewyn-league.cron.in" |
       sed -E 's/^#?[[:space:]]*([^[:space:]]+[[:space:]]+){5}//')
if [ -z "$line" ]; then
  echo "tradewyn-league.cron.in: no line runs the host's league day"
  exit 1
fi

# The stand-in notes "FOLDER COMMAND" and fails the step named in $FAIL.
cat >"$work/tradewyn-sysop" <<'TOOL'
#!/bin/sh
echo "$2 $4" >>"$CALLS"
[ "$2 $4" = "$FAIL" ] && exit 1
exit 0
TOOL
chmod +x "$work/tradewyn-sysop"
script=${line//@TRADEWYN_PROGRAM_PATH@/$work}

B=/sbbs/xtrn/tradewyn L=/srv/tradewyn/league
all="$B send|$L receive|$L day|$L send|$B receive|$B send"
bad=0
while IFS='=' read -r fail want; do
  : >"$work/calls"
  CALLS="$work/calls" FAIL="$fail" sh -c "$script" || true
  got=$(paste -sd'|' "$work/calls")
  if [ "$got" != "$want" ]; then
    echo "with \"$fail\" failing, the host's line ran: $got"
    echo "  and should have run: $want"
    bad=1
  fi
done <<CASES
none=$all
$L day=$all
$L receive=$B send|$L receive|$L send|$B receive|$B send
$L send=$all
CASES
exit $bad
