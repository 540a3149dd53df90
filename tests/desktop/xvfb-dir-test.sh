#!/usr/bin/env bash
# The desktop program as a user meets it, under a real X server: Xvfb with a
# window manager. VemloPC boots the FreeDOS floppy named on its command line,
# "dir" is typed through the X server, the listing is read back from a
# screenshot of the window, a quick save and a quick load bring it back
# after a CLS, and Alt+F4 asks before the program ends.
#
# Usage: xvfb-dir-test.sh VEMLOPC SCREEN-TEXT FREEDOS-IMAGE WORK-DIR
# VEMLO_XVFB_DISPLAY picks the display; without it the X server picks a free one.
# The last screenshot and its text are left in WORK-DIR (screen.png, screen.txt).
set -euo pipefail

program=$1 reader=$2 image=$3 work=$4
for tool in Xvfb openbox xdotool import xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/home"
cp "$image" "$work/freedos.img"
chmod u+w "$work/freedos.img"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

fail() {
  echo "FAILED: $* (display ${DISPLAY:-none})"
  for log in screen.txt program.log xvfb.log openbox.log; do
    [ -s "$work/$log" ] && { echo "--- $log"; cat "$work/$log"; }
  done
  exit 1
}

# Polls a command for up to $1 seconds.
within() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# The display asked for, else one the server picks itself among the free ones
# (-displayfd), so that runs beside each other never share a display.
start_xvfb() {
  rm -f "$work/display"
  if [ -n "${VEMLO_XVFB_DISPLAY:-}" ]; then
    Xvfb "$VEMLO_XVFB_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    echo "${VEMLO_XVFB_DISPLAY#:}" >"$work/display"
  else
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  fi
  local pid=$!
  pids+=("$pid")
  within 10 test -s "$work/display" || return 1
  export DISPLAY=":$(head -1 "$work/display")"
  within 10 xdotool getdisplaygeometry >/dev/null 2>&1 && kill -0 "$pid" 2>/dev/null
}
start_xvfb || fail "Xvfb did not start"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
within 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  fail "the window manager did not start"

# A user of their own: settings, data and the single-instance lock in WORK-DIR.
# The test suite runs with the offscreen platform; this run is on the X server.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_RUNTIME_DIR=$work/home QT_QPA_PLATFORM=xcb "$program" "$work/freedos.img" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)

window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^Vemlo-PC$' 2>/dev/null | head -1)
  [ -n "$window" ]
}
within 30 find_window || {
  kill -0 "$program_pid" 2>/dev/null && echo "the program runs" || echo "the program has ended"
  for w in $(xdotool search --name . 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null; done
  fail "no Vemlo-PC window"
}

screen_shows() {
  import -window "$window" "$work/screen.png" 2>/dev/null || return 1
  "$reader" "$work/screen.png" >"$work/screen.txt" || return 1
  grep -qF -- "$1" "$work/screen.txt"
}

within 60 screen_shows 'A:\>' || fail "FreeDOS did not reach its prompt"
xdotool windowactivate --sync "$window"
xdotool type --delay 80 dir
xdotool key Return
within 30 screen_shows 'bytes free' || fail "no directory listing"
for name in 'KERNEL   SYS' 'COMMAND  COM' 'AUTOEXEC BAT'; do
  grep -qF "$name" "$work/screen.txt" || fail "the listing lacks $name"
done
echo "The window shows:"
cat "$work/screen.txt"

# The quick save keeps the machine in the image's slot; after a CLS the
# quick load brings the listing back, and the guest goes on from there.
xdotool key ctrl+shift+F11
saved() { compgen -G "$work/home/.local/share/VemloCE/Vemlo-PC/States/Quick/freedos.img-*.state" >/dev/null; }
within 10 saved || fail "the quick save wrote no state"
xdotool type --delay 80 cls
xdotool key Return
cleared() { ! screen_shows 'bytes free'; }
within 30 cleared || fail "CLS did not clear the screen"
xdotool key ctrl+shift+F12
within 30 screen_shows 'bytes free' || fail "the quick load did not bring the listing back"
xdotool type --delay 80 ver
xdotool key Return
within 30 screen_shows 'FreeCom version' || fail "the loaded machine does not take typing"

# Alt+F4 asks (the program is the active one); Enter answers Yes, shut down.
xdotool key alt+F4
question() { xdotool search --onlyvisible --name '^Shut Down Vemlo-PC$' >/dev/null 2>&1; }
within 10 question || fail "Alt+F4 did not ask before shutting down"
import -window root "$work/question.png" 2>/dev/null || true
xdotool key Return
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
within 20 ended || fail "the program did not end after Yes"
wait "$program_pid" || fail "the program ended with status $?"
echo "passed"
