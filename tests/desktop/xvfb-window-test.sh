#!/usr/bin/env bash
# The window under a real X server with a window manager: resized by the
# window manager and put in full screen with Alt+Enter, it shows the guest
# screen scaled at 4:3 (read back from screenshots), and right afterwards
# keys typed through the X server and clicks of the pointer reach DOS at the
# guest positions that were clicked (MOUSEAT.COM prints them).
#
# Usage: xvfb-window-test.sh VEMLOPC SCREEN-TEXT FREEDOS-IMAGE MOUSEAT.COM WORK-DIR
# The screenshots of each step are left in WORK-DIR: start.png, resized.png,
# fullscreen.png, restored.png.
set -euo pipefail

program=$1 reader=$2 image=$3 mouseat=$4 work=$5
. "$(dirname "$0")/xvfb-session.sh"
fresh_work mcopy
mcopy -i "$work/freedos.img" "$mouseat" ::MOUSEAT.COM

start_desktop

start_program "$work/freedos.img"

keep() { cp "$work/screen.png" "$work/$1.png"; }

# The window's place and size: X Y WIDTH HEIGHT.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Types a command and waits for what it shows.
command_shows() {
  xdotool type --delay 60 "$1"
  xdotool key Return
  within 30 screen_shows "$2" || fail "\"$1\" did not show \"$2\""
}

# Clicks the guest screen at picture pixel ($1, $2) of the 640 x 400 window
# picture, found in the last screenshot, and waits for MOUSEAT's line.
click_shows() {
  local rx ry rw rh
  read -r rx ry rw rh < <("$reader" --picture-rect "$work/screen.png")
  xdotool mousemove --window "$window" "$((rx + (2 * $1 + 1) * rw / 1280))" \
    "$((ry + (2 * $2 + 1) * rh / 800))"
  # Held a moment: MOUSEAT looks at the button now and then.
  xdotool mousedown 1
  sleep 0.5
  xdotool mouseup 1
  within 10 screen_shows "$3" || fail "a click at picture pixel $1,$2 did not show \"$3\""
}

within 60 screen_shows 'A:\>' || fail "FreeDOS did not reach its prompt"
keep start
xdotool windowactivate --sync "$window"
read -r _ _ width height < <(geometry)
echo "at the start: ${width}x${height}"

# Larger, as by dragging the window's corner.
xdotool windowsize --sync "$window" 1000 700
read -r _ _ width height < <(geometry)
[ "$width" -eq 1000 ] && [ "$height" -eq 700 ] || fail "the window manager made it ${width}x${height}"
within 10 screen_shows 'A:\>' || fail "the resized window does not show the prompt"
read -r _ _ pw ph < <("$reader" --picture-rect "$work/screen.png")
echo "resized to ${width}x${height}: the picture is ${pw}x${ph}"
[ $((pw * 3)) -ge $((ph * 4 - 4)) ] && [ $((pw * 3)) -le $((ph * 4 + 4)) ] || fail "the picture is not 4:3"
keep resized
command_shows ver 'FreeCom version'
command_shows mouseat 'A:\>mouseat'
click_shows 320 200 'AT 320,100'
xdotool key space
within 10 screen_shows 'A:\>' || fail "MOUSEAT did not end"

# Full screen and back with Alt+Enter.
xdotool key alt+Return
full() { read -r _ _ width height < <(geometry); [ "$width" -eq 1024 ] && [ "$height" -eq 768 ]; }
within 10 full || fail "Alt+Enter did not fill the screen (${width}x${height})"
within 10 screen_shows 'A:\>' || fail "full screen does not show the prompt"
keep fullscreen
# The window manager's activation change pauses the guest for a moment,
# which keys typed meanwhile do not yet outlast.
sleep 1.5
xdotool type --delay 60 cls
xdotool key Return
cleared() { screen_shows 'A:\>' && ! grep -qF 'FreeCom' "$work/screen.txt"; }
within 10 cleared || fail "cls did not clear the screen"
command_shows mouseat 'A:\>mouseat'
click_shows 64 48 'AT 64,24'
xdotool key space
within 10 screen_shows 'A:\>' || fail "MOUSEAT did not end"
xdotool key alt+Return
restored() { read -r _ _ width height < <(geometry); [ "$width" -eq 1000 ]; }
within 10 restored || fail "Alt+Enter did not leave full screen (${width}x${height})"
within 10 screen_shows 'A:\>' || fail "the window does not show the prompt after full screen"
keep restored
sleep 1.5
command_shows ver 'FreeCom version'

shut_down_program
echo "passed"
