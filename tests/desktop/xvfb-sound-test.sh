#!/usr/bin/env bash
# The speaker as a user hears it: VemloPC under Xvfb with a window manager and
# a sound server of the test's own (PulseAudio with a null sink). FreeDOS
# boots from A:, SPEAKER.COM runs from the tools disk in B:, and the sink's
# monitor, recorded with the server's own recorder, holds the demo's scale at
# its pitches, and the host beep follows. Then, with the speaker muted in the
# settings, the same demo and beep leave the monitor silent. Last, with no sound server at all the
# program still starts, with one note on standard error.
#
# Usage: xvfb-sound-test.sh VEMLOPC SCREEN-TEXT TONE-CHECK FREEDOS-IMAGE TOOLS-IMAGE WORK-DIR
set -euo pipefail

program=$1 reader=$2 checker=$3 image=$4 tools=$5 work=$6
. "$(dirname "$0")/xvfb-session.sh"
fresh_work pulseaudio pactl parec
mkdir -p "$work/run"
chmod 700 "$work/run"

start_desktop

# The sound server, only for this test: its socket in the test's runtime folder.
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=vemlo_test rate=48000 channels=1" >"$work/pulse.log" 2>&1 &
pids+=($!)
within 10 pactl info >/dev/null 2>&1 || fail "the sound server did not start"

start_program() {
  XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share QT_QPA_PLATFORM=xcb \
    "$program" "$work/freedos.img" "$tools" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
  within 30 find_window || no_window
}

# Records the monitor into $1 while the demo and then BEEP.COM (the host
# beep) play.
record_demo() {
  within 60 screen_shows 'A:\>' || fail "FreeDOS did not reach its prompt"
  parec -d vemlo_test.monitor --raw --format=s16le --rate=48000 --channels=1 --latency-msec=20 \
    >"$work/$1" &
  local recorder=$!
  pids+=($recorder)
  within 10 sh -c 'pactl list short source-outputs | grep -q .' || fail "the recorder did not start"
  sleep 2 # the monitor delivers from a second or two after the recorder connects
  xdotool windowactivate --sync "$window"
  xdotool type --delay 80 'b:speaker'
  xdotool key Return
  within 30 screen_shows 'Speaker demo' || fail "SPEAKER.COM did not start"
  sleep 6
  xdotool type --delay 80 'b:beep'
  xdotool key Return
  sleep 1.5
  kill -INT "$recorder"
  wait "$recorder" || true
}

start_program
grep -q 'no sound output' "$work/program.log" && fail "the program found no sound server"
record_demo demo.raw
"$checker" "$work/demo.raw" || fail "the recording lacks the scale"
shut_down_program

# Muted: the settings file the program keeps, with the speaker muted.
conf=$work/home/.config/VemloCE/Vemlo-PC.conf
mkdir -p "$(dirname "$conf")"
if grep -q '^\[Hardware\]' "$conf" 2>/dev/null; then
  sed -i 's/^\[Hardware\]$/[Hardware]\nSoundMute=1/' "$conf"
else
  printf '[Hardware]\nSoundMute=1\n' >>"$conf"
fi
start_program
record_demo muted.raw
python3 - "$work/muted.raw" <<'PY' || fail "muted, the monitor was not silent"
import sys, array
samples = array.array('h', open(sys.argv[1], 'rb').read())
peak = max((abs(x) for x in samples), default=0)
print(f"muted: {len(samples) / 48000:.2f} s recorded, peak {peak}")
sys.exit(0 if len(samples) > 48000 and peak == 0 else 1)
PY
shut_down_program

# No sound server: the program runs, silent, with one note and no message box.
PULSE_SERVER=unix:$work/run/none start_program
within 60 screen_shows 'A:\>' || fail "without sound, FreeDOS did not reach its prompt"
[ "$(grep -c 'no sound output' "$work/program.log")" -eq 1 ] || fail "not one note without sound"
cat "$work/program.log"
shut_down_program
echo "passed"
