#!/usr/bin/env bash
# The speaker's costs and latency, with a sound server of the benchmark's own
# (PulseAudio with a null sink) and, for the desktop program, an X server:
#  1. guest MIPS of a working guest with channel 2 playing against silence,
#     both recorded by vemlo-run --audio, with the translation tier and in
#     the interpreter;
#  2. host CPU time of the FreeDOS prompt, idle, with sound enabled: the
#     desktop program playing to the server, and vemlo-run --audio;
#  3. the latency from a port write to the sound leaving the server.
#   sound-bench.sh VEMLO_RUN VEMLOPC VEMLO_SOUND_LATENCY GUEST_DIR FREEDOS_IMAGE [SECONDS]
set -euo pipefail
run=$1 desktop=$2 latency=$3 guests=$4 image=$5 seconds=${6:-10}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/run" "$work/home"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=bench rate=48000 channels=1" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

echo "1. guest MIPS over $seconds s, recorded with --audio (three runs each, alternating)"
mips() { # variant, then runner options
  local variant=$1; shift
  { "$run" --load "$guests/work_$variant.bin@1000:0000" --seconds "$seconds" --stats \
      --audio "$work/$variant.wav" "$@" 2>&1 || true; } | sed -n 's/^guest MIPS: //p'
}
for mode in "translation tier" "interpreter"; do
  options=()
  if [ "$mode" = interpreter ]; then options=(--interpret-only); fi
  silent=() tone=()
  for _ in 1 2 3; do
    silent+=("$(mips silent "${options[@]}")")
    tone+=("$(mips tone "${options[@]}")")
  done
  awk -v m="$mode" -v s="${silent[*]}" -v t="${tone[*]}" 'BEGIN {
    n = split(s, a); split(t, b)
    for (i = 1; i <= n; i++) { sa += a[i]; sb += b[i] }
    printf "   %-17s silent %s, tone %s: %.1f %% of silence\n", m, s, t, 100 * sb / sa }'
done

# Utime and stime of a process, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

echo "2. host CPU of the idle FreeDOS prompt with sound enabled, over $seconds s after boot"
cp "$image" "$work/fd.img"
chmod u+w "$work/fd.img"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -1 "$work/display")" QT_QPA_PLATFORM=xcb "$desktop" "$work/fd.img" \
  >"$work/desktop.log" 2>&1 &
program=$!
pids+=($program)
sleep 15 # the boot to the prompt
grep -q 'no sound output' "$work/desktop.log" && { echo "   the desktop program found no server"; exit 1; }
before=$(ticks "$program")
sleep "$seconds"
after=$(ticks "$program")
kill "$program"
wait "$program" || true
awk -v b="$before" -v a="$after" -v hz="$hz" -v t="$seconds" \
  'BEGIN { printf "   desktop program  %.3f s, %.2f %% of a core\n", (a - b) / hz, 100 * (a - b) / hz / t }'
"$run" --drive-a "$work/fd.img" --audio "$work/prompt.wav" --seconds $((seconds + 15)) \
  >/dev/null 2>&1 & runner=$!
pids+=($runner)
sleep 15
before=$(ticks "$runner")
sleep "$seconds"
after=$(ticks "$runner")
wait "$runner" || true
awk -v b="$before" -v a="$after" -v hz="$hz" -v t="$seconds" \
  'BEGIN { printf "   vemlo-run        %.3f s, %.2f %% of a core\n", (a - b) / hz, 100 * (a - b) / hz / t }'

echo "3. port write to sink (the server's own latency figure), a tone every 0.5 s"
"$latency" "$guests/bursts.bin" | sed 's/^/   /'
