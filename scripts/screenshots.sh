#!/usr/bin/env bash
# Renders five screens as a CP437 caller sees them to PNG under
# docs/screens/, for the README: the title, the main menu, today's news, a
# stock's graph and the financial position. The screens are the program's
# own output of a scripted local call in code page 437, drawn by ansilove
# (Debian's renderer of ANSI art, the way board software draws it). Then
# the market's web page (tradewyn-sysop web) of the same game, drawn by
# headless Chromium 1280 pixels wide. Re-run it whenever one of these
# screens or the page changes, and commit the pictures.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
build=$root/build/screens
out=$root/docs/screens

say "checking the tools (ansilove, chromium, faketime, python3, the build tools)"
bash "$root/scripts/deps.sh" "${build_packages[@]}" ansilove chromium fonts-dejavu-core faketime \
  python3
say "building tradewyn6 and tradewyn-sysop in build/screens"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRADEWYN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target tradewyn6 tradewyn-sysop >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/world/*.dat "$work/"
play() {  # play NAME KEYS: one local call in CP437 on a fixed date
  (cd "$work" && printf "$2" | faketime '2027-01-05 10:00:00' \
    "$build/tradewyn6" -l "$1" --cp437 -t 0)
}
say "playing three calls on a copy of the default world"
# Two rivals buy shares, then Jane Doe buys and looks around.
play "John Roe" '\n\n\n\n9\n\n1\n5\n80\n\n4\nx\n' >/dev/null
play "Ada Quill" '\n\n\n\n9\n\n1\n9\n60\n\n1\n12\n60\n\n4\nx\n' >/dev/null
play "Jane Doe" '\n\n\n\n9\n\n1\n3\n40\n\n1\n11\n40\n\n4\n1\n\n8\n\n2\n3\n\nx\n' >"$work/call.ans"

say "cutting the call into screens and drawing them"
mkdir -p "$out"
python3 - "$work/call.ans" "$work" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
# Every screen starts with a clear screen. A screen may lean on colours set
# before it, so each piece starts with the colour state of that moment.
sgr = re.compile(rb'\x1b\[([0-9;]*)m')
state = {'bold': False, 'fg': 37, 'bg': 40}
def apply(params):
    for p in (params.split(b';') if params else [b'0']):
        n = int(p or 0)
        if n == 0: state.update(bold=False, fg=37, bg=40)
        elif n == 1: state['bold'] = True
        elif n == 22: state['bold'] = False
        elif 30 <= n <= 37: state['fg'] = n
        elif 40 <= n <= 47: state['bg'] = n
def prefix():
    return b'\x1b[0;%s%d;%dm' % (b'1;' if state['bold'] else b'', state['fg'], state['bg'])
screens = []
pieces = data.split(b'\x1b[2J')
for piece in pieces:
    screens.append(prefix() + piece.replace(b'\x1b[H', b'', 1))
    for m in sgr.finditer(piece): apply(m.group(1))
# Which screen with each mark: the first main menu, before any choice; the
# last financial position, the main menu's, after the trades.
wanted = [('title', b'STRATEGIC STOCK MARKET', 0), ('main-menu', b'Main Menu', 0),
          ('todays-news', b'From the wires today', 0), ('graph', b'Graph for:', 0),
          ('financial-position', b'Your current networth', -1)]
for name, mark, which in wanted:
    screen = [s for s in screens if mark in s][which]
    # No trailing line end: the picture ends at the last row drawn.
    open(f'{sys.argv[2]}/{name}.ans', 'wb').write(screen.rstrip(b'\r\n') + b'\x1b[0m')
PY
for name in title main-menu todays-news graph financial-position; do
  ansilove -q -f 80x25 -c 80 -o "$out/$name.png" "$work/$name.ans"
done
say "writing the game's web page and drawing it in headless Chromium"
"$build/tradewyn-sysop" -w "$work" web "$work/site" >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/chromium" \
  --window-size=1280,1330 --screenshot="$out/web-market.png" "file://$work/site/index.html" \
  2>/dev/null
say "wrote $(ls "$out"/*.png | wc -l) pictures to docs/screens ($(du -ch "$out"/*.png | tail -n 1 | cut -f1))"
