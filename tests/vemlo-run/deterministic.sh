#!/usr/bin/env bash
# --deterministic as a user meets it: FreeDOS booted to `dir`, and a guest
# that shows the timer, the BIOS ticks, the time of day and the keys typed,
# each run three times with the translation tier and three times without:
# within a tier every run ends at the same instruction count with the same
# screenshot, screen text and disk image, byte for byte.
#
# Usage: deterministic.sh VEMLO-RUN FREEDOS-IMAGE CLOCK-ECHO-GUEST WORK-DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/checks.sh"
runner=$1 image=$2 guest=$3 work=$4
enter_fresh_workdir "$work"

# same NAME FILE...: every run's copy of each file is the first run's.
same() {
  local name=$1 file
  shift
  for file in "$@"; do
    cmp -s "1-$file" "2-$file" && cmp -s "1-$file" "3-$file" ||
      { echo "$name: $file differs between runs"; exit 1; }
  done
  [ "$(instructions 1-report.json)" = "$(instructions 2-report.json)" ] &&
    [ "$(instructions 1-report.json)" = "$(instructions 3-report.json)" ] ||
    { echo "$name: instruction counts differ"; grep -h instructions ?-report.json; exit 1; }
}

for tier in "" --interpret-only; do
  for run in 1 2 3; do
    cp "$image" "$run-disk.img"
    "$runner" --deterministic $tier --drive-a "$run-disk.img" --seconds 60 \
      --type '{wait-text:A:\>}dir{Enter}{wait-new-text:bytes free}' --exit-after-type \
      --screenshot "$run-dir.png" --report "$run-report.json" >/dev/null
    grep -q 'bytes free' "$run-report.json" || { echo "dos $tier: no dir listing"; exit 1; }
  done
  same "dos $tier" dir.png disk.img

  for run in 1 2 3; do
    "$runner" --deterministic $tier --load "$guest@1000:0000" --exit-port F4 --seconds 60 \
      --type 'typed{Enter}' --screen-text --screenshot "$run-echo.png" \
      --report "$run-report.json" >"$run-screen.txt"
    grep -q '^typed' "$run-screen.txt" || { echo "echo $tier: keys not shown"; exit 1; }
  done
  same "echo $tier" echo.png screen.txt
done
echo "deterministic runs repeat"
