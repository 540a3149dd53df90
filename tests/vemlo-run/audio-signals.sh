#!/usr/bin/env bash
# --audio as a user meets its edges: a file that cannot be written is refused
# before the run with its reason (status 125); a run ended by SIGTERM (status
# 143), and one killed outright, each leave a valid WAV file (its header
# agreeing with its length, or a kill between a drain's samples and its header
# leaving those samples beyond what the header counts) holding the tone up to
# the end.
#
# Usage: audio-signals.sh VEMLO-RUN TONE-GUEST WORK-DIR
set -euo pipefail
runner=$1 guest=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

status=0
"$runner" --audio /nonexistent/dir/tone.wav --load "$guest@1000:0000" 2>err.txt || status=$?
[ "$status" -eq 125 ] || { echo "unwritable file: status $status"; exit 1; }
grep -q 'cannot write /nonexistent/dir/tone.wav: No such file or directory' err.txt ||
  { echo "unwritable file: no reason given"; cat err.txt; exit 1; }

# Valid PCM, 48 kHz mono 16-bit, header and length in agreement, at least
# $2 seconds of it, and loud (the tone) through its second half-second.
valid() {
  python3 - "$1" "$2" <<'PY'
import array, os, sys, wave
path, least = sys.argv[1], float(sys.argv[2])
w = wave.open(path)
frames = w.getnframes()
assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (48000, 1, 2), path
beyond = os.path.getsize(path) - (44 + 2 * frames)
assert 0 <= beyond <= 2 * 48000, f"{path}: header says {frames} frames, {beyond} bytes beyond"
assert frames >= least * 48000, f"{path}: only {frames / 48000:.2f} s"
samples = array.array('h', w.readframes(frames))
assert max(abs(x) for x in samples[24000:48000]) > 5000, f"{path}: no tone"
print(f"{path}: {frames / 48000:.2f} s")
PY
}

"$runner" --audio term.wav --load "$guest@1000:0000" --seconds 30 & pid=$!
sleep 2
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 143 ] || { echo "SIGTERM: status $status"; exit 1; }
valid term.wav 1.5

"$runner" --audio kill.wav --load "$guest@1000:0000" --seconds 30 & pid=$!
sleep 2
kill -KILL "$pid"
wait "$pid" || true
valid kill.wav 1.5
echo passed
