#!/usr/bin/env bash
# --record and --replay as a user meets them: a typed session of the key and
# clock echo guest, and one of FreeDOS, replay to the identical screen and
# instruction count; the FreeDOS session replayed on an image whose
# AUTOEXEC.BAT runs one more command is refused, naming the instruction count
# where it departs; a damaged record file and an unwritable one are refused
# before the run.
#
# Usage: record-replay.sh VEMLO-RUN FREEDOS-IMAGE CLOCK-ECHO-GUEST WORK-DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/checks.sh"
runner=$1 image=$2 guest=$3 work=$4
enter_fresh_workdir "$work"

# replays NAME: the replay's screenshot and instruction count are the recording's.
replays() {
  cmp -s "$1-recorded.png" "$1-replayed.png" || { echo "$1: the screens differ"; exit 1; }
  [ "$(instructions "$1-recorded.json")" = "$(instructions "$1-replayed.json")" ] ||
    { echo "$1: the instruction counts differ"; exit 1; }
  grep -q '"end": "replayed"\|"end": "shutdown"' "$1-replayed.json" ||
    { echo "$1: the replay did not end where the recording did"; cat "$1-replayed.json"; exit 1; }
}

echo_guest=(--load "$guest@1000:0000" --exit-port F4 --seconds 60)
"$runner" "${echo_guest[@]}" --record echo.rec --type 'ab{wait:300}c{Left}{Enter}' \
  --screenshot echo-recorded.png --report echo-recorded.json
grep -q '^key ' echo.rec || { echo "echo: no key recorded"; exit 1; }
"$runner" "${echo_guest[@]}" --replay echo.rec --screenshot echo-replayed.png \
  --report echo-replayed.json
replays echo

cp "$image" dos.img
"$runner" --drive-a dos.img --record dos.rec --exit-after-type \
  --type '{wait-text:A:\>}dir{Enter}{wait-new-text:bytes free}' \
  --screenshot dos-recorded.png --report dos-recorded.json
cp "$image" dos.img
"$runner" --drive-a dos.img --replay dos.rec --screenshot dos-replayed.png \
  --report dos-replayed.json
replays dos

# The same size, one more command: REM becomes VER.
python3 - "$image" changed.img <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'\r\nREM ')
assert at > 0
data[at + 2:at + 5] = b'VER'
open(sys.argv[2], 'wb').write(data)
PY
status=0
"$runner" --drive-a changed.img --replay dos.rec 2>changed.txt >/dev/null || status=$?
[ "$status" -eq 125 ] || { echo "changed image: status $status"; exit 1; }
grep -q 'the replay departs from the recording at instruction [0-9]' changed.txt ||
  { echo "changed image: no instruction count"; cat changed.txt; exit 1; }

head -c 40 dos.rec >cut.rec
for refused in "--replay cut.rec|truncated" "--record /nonexistent/dir/x.rec|cannot write"; do
  status=0
  "$runner" "${echo_guest[@]}" ${refused%|*} 2>refused.txt >/dev/null || status=$?
  [ "$status" -eq 125 ] && grep -q "${refused#*|}" refused.txt ||
    { echo "$refused: status $status"; cat refused.txt; exit 1; }
done
echo "replays match their recordings"
