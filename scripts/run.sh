#!/usr/bin/env bash
# `make run`: builds the debug preset and starts the program.
#
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) the program simply runs, with
# the user's own settings. Without one, it is a demonstration on a private
# virtual screen: a temporary settings folder (so the demonstration neither
# reads nor writes the user's settings), a screenshot of the window once the
# start-up logo has gone, then Esc closes the program.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset debug >/dev/null
# Only what runs: the program, its database and the tool; the tests build
# in make test.
cmake --build --preset debug -j "$(nproc)" --target tirvosa tirvosa-db tirvosa_sample_db

exe=build/debug/app/tirvosa
[ -x "$exe" ] || { echo "run: $exe was not built" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$exe"
fi

. scripts/e2e/xsession.sh
shot=$PWD/build/screenshot.png
app=
cleanup()
{
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    xsession_stop
}
trap cleanup EXIT
trap 'exit 130' INT TERM

xsession_dirs
xsession_start_x 1280x1024x24
echo "No display: showing Tirvosa on the virtual screen $DISPLAY"
# With a window manager the picture shows the window as a desktop does, frame
# and title included.
wm=no
xsession_start_wm && wm=yes
"$exe" &
app=$!

# The logo opens first; the main window's title begins with "Tirvosa, ".
win=
for ((i = 0; i < 300; i++)); do
    win=$(xdotool search --onlyvisible --name '^Tirvosa, ' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$win" ]; then
    set +e
    wait "$app"
    rc=$?
    app=
    echo "run: the main window did not appear (exit code $rc)" >&2
    exit 1
fi
echo "Main window: $(xdotool getwindowname "$win")"

# The logo closes itself 6 s after start-up; wait for it, within reason.
for ((i = 0; i < 90; i++)); do
    [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -le 1 ] && break
    sleep 0.1
done
sleep 0.3
# The whole screen, cut down to the part of it that the window covers, with
# the frame that a window manager puts around it: the window's ancestor that
# is a child of the root.
import -window root "$shot"
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
frame=$(printf '0x%x' "$win")
for ((i = 0; i < 10; i++)); do
    parent=$(xwininfo -tree -id "$frame" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -z "$parent" ] || [ "$parent" = "$root" ] && break
    frame=$parent
done
info=$(xwininfo -id "$frame")
field() { sed -n "s/^ *$1: *\(-\?[0-9]*\).*/\1/p" <<<"$info"; }
X=$(field 'Absolute upper-left X') Y=$(field 'Absolute upper-left Y') WIDTH=$(field Width) HEIGHT=$(field Height)
left=$((X < 0 ? 0 : X)) top=$((Y < 0 ? 0 : Y))
convert "$shot" -crop "$((X + WIDTH - left))x$((Y + HEIGHT - top))+$left+$top" +repage "$shot"

if [ "$wm" = yes ]; then
    xdotool windowactivate --sync "$win" key Escape
else
    xdotool windowfocus --sync "$win" key Escape
fi
set +e
for ((i = 0; i < 100; i++)); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
wait "$app"
rc=$?
app=
set -e
echo "Tirvosa ended with exit code $rc (1 is an orderly end)."
echo "Screenshot: $shot"
