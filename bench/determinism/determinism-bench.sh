#!/usr/bin/env bash
# Guest speed with --deterministic next to a normal run: the same compute
# guest for the same number of instructions, timed from outside by farm-bench,
# the two commands in turn; the A/B wall ratio's median is the deterministic
# run's time over the normal one's (its MIPS are normal MIPS over the ratio).
#   determinism-bench.sh VEMLO_RUN COMPUTE_GUEST [INSTRUCTIONS]
set -euo pipefail
run=$1 guest=$2 instructions=${3:-2000000000}
for tier in "" --interpret-only; do
  echo "== ${tier:-with the translation tier}, $instructions instructions"
  normal="$run $tier --load $guest@1000:0000 --max-instructions $instructions"
  farm-bench -n 7 --timeout 600 --vs "$normal" -- $normal --deterministic
done
