#!/usr/bin/env bash
# Host CPU time of an idle guest: FreeDOS at its prompt, FreeCOM waiting in
# "pause", an editor-like program (EDITWAIT.COM) open with no typing, and a
# program asking DOS for a key over and over (DOSPOLL.COM), each
# for SECONDS of host time, as vemlo-run --stats reports it (user and system
# time of the whole process) next to /usr/bin/time's own figure.
#   idle-bench.sh VEMLO_RUN FREEDOS_IMAGE EDITWAIT.COM DOSPOLL.COM [SECONDS]
# Needs mtools (mcopy) and /usr/bin/time.
set -euo pipefail
run=$1 image=$2 editwait=$3 dospoll=$4 seconds=${5:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$image" "$work/fd.img"
chmod u+w "$work/fd.img"
mcopy -o -i "$work/fd.img" "$editwait" ::EDITWAIT.COM
mcopy -o -i "$work/fd.img" "$dospoll" ::DOSPOLL.COM

measure() { # name, then the --type script
  local name=$1 keys=$2 out
  out=$(/usr/bin/time -f "time: %U %S" "$run" --drive-a "$work/fd.img" --seconds "$seconds" \
        ${keys:+--type "$keys"} --stats 2>&1 >/dev/null || true)
  local cpu idle user sys
  cpu=$(sed -n 's/^host CPU seconds: //p' <<<"$out")
  idle=$(sed -n 's/^guest idle: \([0-9.]*\).*/\1/p' <<<"$out")
  read -r user sys < <(sed -n 's/^time: //p' <<<"$out")
  awk -v n="$name" -v c="$cpu" -v u="$user" -v s="$sys" -v i="$idle" -v t="$seconds" \
    'BEGIN { printf "%-28s %8.3f s %7.2f %% of a core  (time: %.2f s)  guest idle %5.1f %%\n",
             n, c, 100 * c / t, u + s, i }'
}

echo "host CPU time over $seconds s (boot included)"
measure "FreeDOS prompt" ""
measure "FreeCOM pause" '{wait-text:A:\>}pause{Enter}'
measure "editor open, no typing" '{wait-text:A:\>}editwait{Enter}'
measure "DOS key poll (AH=0Bh)" '{wait-text:A:\>}dospoll{Enter}'
