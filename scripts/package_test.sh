#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with dpkg,
# makes a game folder with the installed sysop tool, plays a scripted call
# with the installed program (local, and through a drop file named by a
# relative path), and removes the package again. Needs root or passwordless
# sudo; skips with a message otherwise. Runs without standard input.
# With --arch arm64 or --arch armhf it tests that machine's package the same
# way, its programs running here under qemu-user (binfmt).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
script_name=package_test
package_args=("$@")
list_libraries() { ldd "$1"; }
case "${2:-}" in
  arm64) list_libraries() { qemu-aarch64 -E LD_TRACE_LOADED_OBJECTS=1 "$1"; } ;;
  armhf) list_libraries() { qemu-arm -E LD_TRACE_LOADED_OBJECTS=1 "$1"; } ;;
esac
fail() { say "FAILED: $*" >&2; exit 1; }
# Reads its input to the end: `cmd | grep -q` may stop cmd by SIGPIPE,
# which pipefail takes for a failure.
has() { grep "$@" >/dev/null; }

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif sudo -n true 2>/dev/null; then
  sudo="sudo -n"
else
  say "skipped: installing a package needs root or passwordless sudo"
  exit 0
fi
if dpkg-query -W -f='${Status}' tradewyn 2>/dev/null | has "install ok installed"; then
  say "skipped: a tradewyn package is installed here already; this test leaves it alone"
  exit 0
fi

bash "$root/scripts/deps.sh" lintian
if [ -n "${2:-}" ]; then
  # The package is built first (it installs qemu-user-binfmt), then run.
  bash "$root/scripts/package.sh" "${package_args[@]}" >/dev/null 2>&1 || true
  qemu=qemu-aarch64
  [ "$2" = armhf ] && qemu=qemu-arm
  if [ ! -e "/proc/sys/fs/binfmt_misc/$qemu" ]; then
    say "skipped: $2 programs cannot run here (no binfmt registration for $qemu)"
    exit 0
  fi
fi
say "building the package (scripts/package.sh)"
log=$(mktemp)
if ! deb=$(bash "$root/scripts/package.sh" "${package_args[@]}" 2>"$log" | tail -n 1) || [ ! -f "$deb" ]; then
  cat "$log" >&2
  fail "scripts/package.sh made no package"
fi
rm -f "$log"

say "lintian $(basename "$deb")"
lintian --fail-on error "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
# The programs sign league packets with libsodium: the package must pull it in.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsodium23 zlib1g libc6; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "the package's Depends lacks $lib: $depends"
done
# Its logrotate file and crontabs are for these, which it suggests.
suggests=$(dpkg-deb -f "$deb" Suggests)
for tool in logrotate cron; do
  grep -Eq "(^|, )$tool( |,|$)" <<<"$suggests" || fail "the package's Suggests lacks $tool: $suggests"
done

work=$(mktemp -d)
cleanup() {
  $sudo dpkg --purge tradewyn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

say "installing with dpkg -i"
$sudo dpkg -i "$deb" </dev/null >/dev/null
for f in /usr/games/tradewyn5 /usr/games/tradewyn6 /usr/games/tradewyn-sysop \
  /usr/share/games/tradewyn/world/stock.dat /usr/share/games/tradewyn/twy.ini.sample \
  /usr/share/man/man6/tradewyn6.6.gz /usr/share/man/man6/tradewyn5.6.gz \
  /usr/share/man/man6/tradewyn-sysop.6.gz /etc/logrotate.d/tradewyn; do
  [ -e "$f" ] || fail "$f is not installed"
done
# The league's crontab holds a host's part and a member's: copied whole
# into a crontab, it must run nothing until one part is uncommented.
league_cron=/usr/share/doc/tradewyn/examples/tradewyn-league.cron
[ -f "$league_cron" ] || fail "$league_cron is not installed"
grep -Ev '^[[:space:]]*(#|$)' "$league_cron" >/dev/null &&
  fail "$league_cron has lines cron would run: $(grep -Ev '^[[:space:]]*(#|$)' "$league_cron")"
for rev in 5 6; do
  list_libraries /usr/games/tradewyn$rev |
    has "libdoorlink.so.$rev => /usr/lib/games/tradewyn/" ||
    fail "tradewyn$rev does not find its door link in /usr/lib/games/tradewyn"
done
ldconfig -p | has libdoorlink && fail "the door links are in the system's library path"

say "making a game folder with tradewyn-sysop new"
game=$work/game
/usr/games/tradewyn-sysop -w "$game" new </dev/null >/dev/null
/usr/games/tradewyn-sysop -w "$game" check </dev/null || fail "check finds the new game broken"
/usr/games/tradewyn-sysop -w "$game" market-day </dev/null >/dev/null
[ "$(head -n 1 "$game/dayfile.dat" | tr -d '\r')" = "$(date +%m-%d-%Y)" ] ||
  fail "market-day did not run today's market day"
cp "$game/dayfile.dat" "$work/dayfile.after-market-day"

say "making a league with the installed tradewyn-sysop (libsodium's keys)"
/usr/games/tradewyn-sysop -w "$work/league" league create "Test League" </dev/null |
  grep -Eq '^  [0-9a-f]{64}$' || fail "league create did not make the host's keys"

say "playing a scripted local call with tradewyn6"
(cd "$game" && printf '\n\n\n\nx\n' | /usr/games/tradewyn6 -l "Jane Doe" >"$work/local.out") ||
  fail "the local call did not end normally"
say "playing a call of tradewyn5 with a DOOR.SYS given by a relative path"
mkdir "$work/node1"
printf '%s\r\n' COM0: 0 8 1 Y Y Y Y Y "John Roe" Harbour 555-0100 555-0101 secret 100 1 \
  12-01-26 3600 60 GR 24 Y 1 1 12-31-99 1 X 0 0 0 999999 >"$work/node1/DOOR.SYS"
(cd "$game" && printf '\n\n\n\nx\n' | /usr/games/tradewyn5 -d ../node1/DOOR.SYS >"$work/door.out") ||
  fail "the drop-file call did not end normally"
cmp -s "$game/dayfile.dat" "$work/dayfile.after-market-day" ||
  fail "a call ran a second market day after tradewyn-sysop market-day"
players=$(/usr/games/tradewyn-sysop -w "$game" players --csv </dev/null)
grep -q ',Jane Doe,' <<<"$players" || fail "Jane Doe is not among the players: $players"
grep -q ',John Roe,' <<<"$players" || fail "John Roe is not among the players: $players"
/usr/games/tradewyn-sysop -w "$game" bulletin --ascii </dev/null | has 'Jane Doe' ||
  fail "the bulletin does not list Jane Doe"

say "removing the package"
$sudo dpkg --purge tradewyn </dev/null >/dev/null
[ ! -e /usr/games/tradewyn6 ] || fail "dpkg --purge left /usr/games/tradewyn6"
say "passed"
