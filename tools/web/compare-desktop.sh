#!/bin/sh
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
#
# Makes the desktop's side of the web page's comparisons, in
# build/web-reference/ (a build product; nothing of it goes into git):
#   desktop.png          the window's client area as the desktop shows it,
#                        grabbed from its own Xvfb screen
#   desktop-focus.png    the same with 初期画面 focused (one Tab)
#   desktop-pressed.png  the same with Command4(20) held down by the mouse
#   desktop-picked.png   the same once that button is clicked (ラ as the 4th note)
#   desktop-1366x657.png the window made 1366 x 657, its form scaled to fit
#   desktop-2x.png       the window at double density, in device pixels
#   desktop-saved.png    the window with saved.onkai (below) open, just
#                        saved with Ctrl+S: its status line says so
#   saved.onkai          that melody file, for the page to open likewise
#   staff-NAME.png       the staff as `onkai --export` draws a melody
#   staff-NAME.json      the drawing calls DrawScore makes for it
# Builds the desktop (CI preset) first if it is not built.
#   tools/web/compare-desktop.sh
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bin=build/ci/bin
out=build/web-reference
mkdir -p "$out"

step() { printf 'compare-desktop: %s\n' "$*"; }

# Each start of the program gets a data folder of its own: a program ended
# by a signal keeps its unsaved melody there, and the next start would offer
# it back in a box over the window that is to be grabbed.
fresh_data() {
    mktemp -d "$work/data-XXXXXX"
}

step "1. the desktop, built as CI builds it"
if [ ! -x "$bin/onkai" ] || [ ! -x "$bin/onkai-screengrab" ]; then
    cmake --preset ci >/dev/null
    cmake --build --preset ci -j 15
fi

step "2. the window, grabbed from a screen of its own"
work=$(mktemp -d)
xvfb=""
program=""
# shellcheck disable=SC2015  # each kill may fail; the cleanup goes on
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR
XDG_DATA_HOME=$(fresh_data) "$bin/onkai" >"$work/onkai.log" 2>&1 &
program=$!
# Without a sound output the program first says so in a message box; Return
# answers it. The window stands at its designed place and size once shown.
window=""
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { cat "$work/onkai.log" >&2; echo "no window" >&2; exit 1; }
    sleep 0.2
    for id in $(xdotool search --onlyvisible --name Veltan 2>/dev/null || true); do
        geometry=$(xdotool getwindowgeometry --shell "$id")
        case "$geometry" in
            *WIDTH=1424*HEIGHT=921*) window=$id ;;
        esac
    done
    [ -n "$window" ] || xdotool key Return 2>/dev/null || true
done
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1  # the first paint
# Grabs the screen and keeps the window's client area as $out/NAME.png.
grab() {
    "$bin/onkai-screengrab" "$work/screen.png" 2>/dev/null
    node --input-type=module -e "
import {readFileSync, writeFileSync} from 'node:fs';
import {decodePng, encodePng} from './tools/web/compare.mjs';
const screen = decodePng(readFileSync('$work/screen.png'));
const [x, y, width, height] = [$X, $Y, $WIDTH, $HEIGHT];
const data = Buffer.alloc(width * height * 4);
for (let row = 0; row < height; ++row)
    screen.data.copy(data, row * width * 4, ((y + row) * screen.width + x) * 4,
                     ((y + row) * screen.width + x + width) * 4);
writeFileSync('$out/$1.png', encodePng({width, height, data}));
"
}
grab desktop
# Tab takes the focus from the staff to 初期画面, which shows its mark.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Tab
sleep 0.5
grab desktop-focus
# Held down, a grid button shows its sunken look (and the focus mark); this
# is Command4(20), slot 4, row 3, at 504,716 in the window.
xdotool mousemove $((X + 504)) $((Y + 716)) mousedown 1
sleep 0.5
grab desktop-pressed
# Let go off the button, which then clicks nothing.
xdotool mousemove 0 0 mouseup 1
# A click on it picks ラ for the fourth note: its chosen picture, the note drawn.
xdotool mousemove $((X + 504)) $((Y + 716)) click 1
sleep 1
xdotool mousemove 0 0
sleep 0.5
grab desktop-picked
# Made as small as a Chromebook's browser leaves a page, the form scales.
xdotool windowsize --sync "$window" 1366 657 2>/dev/null || xdotool windowsize "$window" 1366 657
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
grab desktop-1366x657
printf '%s\n' "window at $X,$Y, $WIDTH x $HEIGHT" >"$out/desktop.txt"

step "3. a melody file opened and saved with Ctrl+S, grabbed while the status line says so"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
printf '%s\n' '{"format": "onkai-melody", "version": 1, "slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0], "scale": "minyo", "instrument": "piano", "quarter_ms": 400}' \
    >"$out/saved.onkai"
cp "$out/saved.onkai" "$work/saved.onkai"
XDG_DATA_HOME=$(fresh_data) "$bin/onkai" "$work/saved.onkai" >"$work/onkai.log" 2>&1 &
program=$!
window=""
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { cat "$work/onkai.log" >&2; echo "no window" >&2; exit 1; }
    sleep 0.2
    for id in $(xdotool search --onlyvisible --name 'saved\.onkai' 2>/dev/null || true); do
        geometry=$(xdotool getwindowgeometry --shell "$id")
        case "$geometry" in
            *WIDTH=1424*HEIGHT=921*) window=$id ;;
        esac
    done
    [ -n "$window" ] || xdotool key Return 2>/dev/null || true
done
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+s
sleep 1  # well within the five seconds the status line shows
grab desktop-saved

step "4. the window at double density (QT_SCALE_FACTOR=2), grabbed likewise"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
: >"$work/display"
Xvfb -displayfd 3 -screen 0 3200x2000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
QT_SCALE_FACTOR=2 XDG_DATA_HOME=$(fresh_data) "$bin/onkai" >"$work/onkai.log" 2>&1 &
program=$!
window=""
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { cat "$work/onkai.log" >&2; echo "no window" >&2; exit 1; }
    sleep 0.2
    for id in $(xdotool search --onlyvisible --name Veltan 2>/dev/null || true); do
        geometry=$(xdotool getwindowgeometry --shell "$id")
        case "$geometry" in
            *WIDTH=2848*HEIGHT=1842*) window=$id ;;
        esac
    done
    [ -n "$window" ] || xdotool key Return 2>/dev/null || true
done
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1
grab desktop-2x

step "5. the staff drawing calls, recorded from the desktop's DrawScore"
g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror tests/web/pagestaffcalls.cpp \
    build/ci/core/libonkai_core.a -o "$out/onkai-pagestaffcalls"

step "6. a few melodies, exported and recorded"
# name, scale, the 14 slots
while read -r name scale slots; do
    [ -n "$name" ] || continue
    json_slots=$(printf '%s' "$slots" | tr ' ' ',')
    printf '{"format": "onkai-melody", "version": 1, "slots": [%s], "scale": "%s"}\n' \
        "$json_slots" "$scale" >"$work/$name.onkai"
    QT_QPA_PLATFORM=offscreen "$bin/onkai" --export "$out/staff-$name.png" "$work/$name.onkai" \
        2>/dev/null
    # shellcheck disable=SC2086 # the slots are separate arguments
    "$out/onkai-pagestaffcalls" "$scale" $slots >"$out/staff-$name.json"
done <<'MELODIES'
rising minyo 6 5 4 3 2 1 0 1 2 3 4 5 6 1
pairs minyo 1 2 0 3 4 5 0 0 6 6 2 0 0 1
sharps ryukyu 1 2 3 4 5 6 0 6 5 4 3 2 1 0
flats miyakobushi 2 5 2 5 1 0 2 6 5 0 2 4 0 5
picked minyo 0 0 0 3 0 0 0 0 0 0 0 0 0 0
MELODIES
step "done: $out"
