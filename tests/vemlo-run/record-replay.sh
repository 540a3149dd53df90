#!/usr/bin/env bash
# --record and --replay as a user meets them: a typed session of the key and
# clock echo guest, and one of FreeDOS, replay to the identical screen and
# instruction count; the FreeDOS session replayed on an image whose
# AUTOEXEC.BAT runs one more command is refused, naming the instruction count
# where it departs; floppies changed during a run change again in the replay,
# and one whose image changed since is refused; a damaged record file and an
# unwritable one are refused before the run.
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

# Floppies changed during the run: recorded with the image's hash, changed
# again at the same counts in the replay; a changed image is refused there.
mformat -C -f 1440 -v ONE -i one.img ::
mformat -C -f 1440 -v TWO -i two.img ::
echo one >ONE.TXT
mcopy -i one.img ONE.TXT ::
cp "$image" dos.img
"$runner" --drive-a dos.img --drive-b "" --record disk.rec --exit-after-type \
  --type '{wait-text:A:\>}{disk-b:one.img}dir b:{Enter}{wait-new-text:bytes free}{disk-b:two.img}{disk-b:}{disk-b:one.img}dir b:{Enter}{wait-new-text:bytes free}' \
  --screenshot disk-recorded.png --report disk-recorded.json
[ "$(grep -c '^disk [0-9]* B [0-9a-f]\{16\} one.img$' disk.rec)" -eq 2 ] && grep -q '^eject [0-9]* B$' disk.rec ||
  { echo "disk: the changes were not recorded"; cat disk.rec; exit 1; }
cp "$image" dos.img
"$runner" --drive-a dos.img --drive-b "" --replay disk.rec --screenshot disk-replayed.png \
  --report disk-replayed.json
replays disk
echo changed >>two.img
cp "$image" dos.img
status=0
"$runner" --drive-a dos.img --drive-b "" --replay disk.rec 2>changed.txt >/dev/null || status=$?
[ "$status" -eq 125 ] &&
  grep -q 'departs from the recording at instruction [0-9]*: the image of line [0-9]*, two.img, is not the one recorded' changed.txt ||
  { echo "changed floppy: status $status"; cat changed.txt; exit 1; }

head -c 40 dos.rec >cut.rec
for refused in "--replay cut.rec|truncated" "--record /nonexistent/dir/x.rec|cannot write"; do
  status=0
  "$runner" "${echo_guest[@]}" ${refused%|*} 2>refused.txt >/dev/null || status=$?
  [ "$status" -eq 125 ] && grep -q "${refused#*|}" refused.txt ||
    { echo "$refused: status $status"; cat refused.txt; exit 1; }
done
echo "replays match their recordings"
