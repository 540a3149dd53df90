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
. "$(dirname "$0")/xvfb-session.sh"
fresh_work

start_desktop

start_program "$work/freedos.img"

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

shut_down_program
echo "passed"
