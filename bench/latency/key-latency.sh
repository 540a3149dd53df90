#!/usr/bin/env bash
# Key-to-pixel latency at the FreeDOS prompt in VemloPC, as a user types:
# Xvfb with openbox, the program with FreeDOS in drive A, keys through XTest.
#   bench/latency/key-latency.sh BUILD_DIR [DISPLAY_NUMBER] [KEYS] [--set Section/Entry=value]
# Needs Xvfb, openbox, xdotool and the vemlo-key-latency probe (libxtst-dev).
# The program runs with its own settings, data and runtime folders, so the
# user's settings and a running copy are left alone.
set -euo pipefail
build=$(cd "$1" && pwd)
number=${2:-92}
keys=${3:-30}
shift $(( $# < 3 ? $# : 3 ))
image=$(cd "$(dirname "$0")/../.." && pwd)/../shared/guest-images/freedos-boot-1.4MB.img
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config/VemloCE" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
cp "$image" "$work/fd.img"
chmod u+w "$work/fd.img"
{
  echo "[Disks]"
  echo "DriveA=$work/fd.img"
  echo "BootOrder=0"
  # A steady cursor: its blinking would be taken for the echo.
  echo "[Display]"
  echo "CursorBlinkTicks=600000"
  # Further [Section] Entry=value pairs from --set arguments.
  while [ $# -ge 2 ] && [ "$1" = --set ]; do
    section=${2%%/*} rest=${2#*/}
    echo "[$section]"
    echo "$rest"
    shift 2
  done
} >"$work/config/VemloCE/Vemlo-PC.conf"

export DISPLAY=:$number
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime \
  "$build/src/shell/VemloPC" >/dev/null 2>&1 &
pids+=($!)
window=""
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name "Vemlo-PC" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "no VemloPC window" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep ${VEMLO_LATENCY_BOOT:-8} # FreeDOS boots to its prompt
[ -n "${VEMLO_LATENCY_SHOT:-}" ] && import -window root "$VEMLO_LATENCY_SHOT"
"$build/bench/latency/vemlo-key-latency" "$window" "$keys"
