#!/usr/bin/env bash
# Real DOS programs through the translation tier and through the interpreter
# alone, side by side: the FreeDOS boot, a packed program's start-up (HELLOP
# unpacks 39 KB, 100 times), compiled compute code (PRIMES 30 times, PI) and
# an assembler-like program (TINYASM, 20 runs over a 1500-line source) and a
# compiled program that touches much code (BIGCODE, 53 KB, 3 runs). Each
# workload is one FreeDOS session that runs it from AUTOEXEC.BAT; the figures
# are the runner's host CPU seconds and wall seconds (--stats), medians of
# RUNS sessions taken in turn, the boot included in every one.
#   programs-bench.sh RUNNER IMAGE PROGRAMS-DIR [RUNS]
set -euo pipefail
runner=$1 image=$2 programs=$3 runs=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# times COUNT COMMAND: batch lines that run COMMAND COUNT times (a multiple
# of 10 above 10), each short enough for the shell's line.
times() {
    local lines=$(($1 > 10 ? $1 / 10 : 1)) each=$(($1 > 10 ? 10 : $1))
    for ((k = 0; k < lines; k++)); do
        ((k > 0)) && printf '\r\n'
        printf 'for %%%%i in (%s) do %s' "$(seq -s ' ' "$each")" "$2"
    done
}
declare -A workload=(
    [boot]=''
    [startup]="$(times 100 'HELLOP > NUL')"
    [primes]="$(times 30 PRIMES)"
    [pi]="$(times 1 PI)"
    [tinyasm]="$(times 20 TINYASM)"
    [bigcode]="$(times 3 BIGCODE)"
)

# session IMAGE FORM-OPTIONS...: one run; prints "cpu wall instructions".
session() {
    local disk=$1
    shift
    "$runner" --drive-a "$disk" --drive-b "" --seconds 600 --stats --until-text 'WORKLOAD DONE' "$@" \
        2>&1 >/dev/null | awk '/^host CPU seconds:/ { cpu = $4 } /^host seconds:/ { wall = $3 }
                               /^instructions:/ { n = $2 } END { print cpu, wall, n }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-9s %12s %12s %9s %12s %12s %9s %14s\n' workload "tier cpu s" "interp cpu s" "cpu ratio" \
    "tier wall s" "interp wall" "ratio" "instructions"
for name in boot startup primes pi tinyasm bigcode; do
    disk=$work/$name.img
    cp "$image" "$disk"
    chmod u+w "$disk"
    printf '@echo off\r\n%s\r\necho WORKLOAD DONE\r\n' "${workload[$name]}" >"$work/AUTOEXEC.BAT"
    mcopy -o -i "$disk" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT
    mcopy -o -i "$disk" "$programs"/*.COM "$programs"/*.EXE ::
    : >"$work/tier" >"$work/interp"
    for ((i = 0; i < runs; i++)); do
        session "$disk" >>"$work/tier"
        session "$disk" --interpret-only >>"$work/interp"
    done
    tc=$(cut -d' ' -f1 "$work/tier" | median) ic=$(cut -d' ' -f1 "$work/interp" | median)
    tw=$(cut -d' ' -f2 "$work/tier" | median) iw=$(cut -d' ' -f2 "$work/interp" | median)
    n=$(cut -d' ' -f3 "$work/tier" | median)
    awk -v w="$name" -v tc="$tc" -v ic="$ic" -v tw="$tw" -v iw="$iw" -v n="$n" 'BEGIN {
        printf "%-9s %12.3f %12.3f %8.2fx %12.3f %12.3f %8.2fx %14d\n", w, tc, ic, ic / tc, tw, iw,
               iw / tw, n }'
done
