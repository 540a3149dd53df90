#!/usr/bin/env bash
# The desktop program as a user meets it, under a real X server: Xvfb with a
# window manager. VemloPC boots the FreeDOS floppy named on its command line,
# "dir" is typed through the X server, the listing is read back from a
# screenshot of the window, and Alt+F4 asks before the program ends.
#
# Usage: xvfb-dir-test.sh VEMLOPC SCREEN-TEXT FREEDOS-IMAGE WORK-DIR
# VEMLO_XVFB_DISPLAY picks the display; without it the X server picks a free one.
# The last screenshot and its text are left in WORK-DIR (screen.png, screen.txt).
set -euo pipefail

program=$1 reader=$2 image=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cp "$image" "$work/freedos.img"
chmod u+w "$work/freedos.img"
# shellcheck source=xvfb-session.sh
. "$(dirname "$0")/xvfb-session.sh"

start_session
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

shut_down_with_alt_f4
echo "passed"
