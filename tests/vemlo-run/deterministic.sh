#!/usr/bin/env bash
# --deterministic as a user meets it: FreeDOS booted to `dir`, and a guest
# that shows the timer, the BIOS ticks, the time of day and the keys typed,
# each run three times with the translation tier and three times without:
# every run, with the tier or without, ends at the same instruction count with
# the same screenshot, screen text and disk image, byte for byte.
#
# Usage: deterministic.sh VEMLO-RUN FREEDOS-IMAGE CLOCK-ECHO-GUEST WORK-DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/checks.sh"
runner=$1 image=$2 guest=$3 work=$4
enter_fresh_workdir "$work"

# same NAME RUN... -- REPORT FILE...: every run's copy of each file is the
# first run's, and so is the instruction count in its copy of REPORT.
same() {
  local name=$1 first=$2 run file
  shift 2
  local runs=()
  while [ "$1" != -- ]; do runs+=("$1"); shift; done
  shift
  local report=$1
  shift
  for run in "${runs[@]}"; do
    for file in "$@"; do
      cmp -s "$first-$file" "$run-$file" ||
        { echo "$name: $file differs between runs $first and $run"; exit 1; }
    done
    [ "$(instructions "$first-$report")" = "$(instructions "$run-$report")" ] ||
      { echo "$name: instruction counts differ: $(instructions "$first-$report")" \
          "in run $first, $(instructions "$run-$report") in run $run"; exit 1; }
  done
}

for tier in "" --interpret-only; do
  for run in ${tier:+i}1 ${tier:+i}2 ${tier:+i}3; do
    cp "$image" "$run-disk.img"
    "$runner" --deterministic $tier --drive-a "$run-disk.img" --seconds 60 \
      --type '{wait-text:A:\>}dir{Enter}{wait-new-text:bytes free}' --exit-after-type \
      --screenshot "$run-dir.png" --report "$run-dir.json" >/dev/null
    grep -q 'bytes free' "$run-dir.json" || { echo "dos $tier: no dir listing"; exit 1; }
  done
  same "dos $tier" ${tier:+i}1 ${tier:+i}2 ${tier:+i}3 -- dir.json dir.png disk.img

  for run in ${tier:+i}1 ${tier:+i}2 ${tier:+i}3; do
    "$runner" --deterministic $tier --load "$guest@1000:0000" --exit-port F4 --seconds 60 \
      --type 'typed{Enter}' --screen-text --screenshot "$run-echo.png" \
      --report "$run-echo.json" >"$run-screen.txt"
    grep -q '^typed' "$run-screen.txt" || { echo "echo $tier: keys not shown"; exit 1; }
  done
  same "echo $tier" ${tier:+i}1 ${tier:+i}2 ${tier:+i}3 -- echo.json echo.png screen.txt
done
# The tier and the interpreter alone: the same instructions, to the count.
same "dos, tier against interpreter" 1 i1 -- dir.json dir.png disk.img
same "echo, tier against interpreter" 1 i1 -- echo.json echo.png screen.txt
echo "deterministic runs repeat"
