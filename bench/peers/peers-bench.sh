#!/usr/bin/env bash
# The shared workload in Vemlo-PC against its peers, in one run on this machine:
#   - the boot-sector build on a 1.44 MB floppy through vemlo-run, with the
#     translation tier and with --interpret-only, for OUTER 1 and OUTER N: guest
#     MIPS = (W(N) - W(1)) / (t(N) - t(1)), whole-process wall time;
#   - FreeDOS booting from a copy of the shared image and running the DOS build
#     (BENCH.COM) from its prompt, both modes: the session's time, the
#     workload's MIPS under DOS by the same difference;
#   - the peers through the shared run-peers.sh, as it is, once a round (skipped
#     with a note when its Debian packages are not installed);
#   - host instructions per guest instruction of vemlo-run under callgrind:
#     (Ir(K) - Ir(1)) / (W(K) - W(1)) for a small OUTER K.
# Each round times every contender once, so noise from the shared machine falls
# on all of them alike; the table gives median [min-max] over the rounds. Every
# run's result line is checked: the interpreter's against the known lines, the
# tier's and DOS's against the interpreter's. OUTER 1 alone only checks them.
#
#   peers-bench.sh [--runs N] [--no-peers] [--no-callgrind] [--callgrind-outer K]
#                  [--runner VEMLO_RUN] [--shared SHARED_DIR] WORKDIR [OUTER]
#
# Defaults: 5 runs, OUTER 200000, K 1000, build/tools/vemlo-run/vemlo-run and
# ../shared beside the checkout. Needs nasm and mtools; valgrind for callgrind;
# the peers need nasm, dosbox, qemu-system-x86 and bc. Writes only into WORKDIR
# (the raw figures of every run go to WORKDIR/runs.txt).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
runs=5 peers=1 callgrind=1 callgrind_outer=1000
runner=$top/build/tools/vemlo-run/vemlo-run shared=$top/../shared
# usage [STATUS]: the usage lines and defaults of the comment above.
usage() {
    sed -n '/^#   peers-bench.sh/,/^# (the raw figures/p' "$0" | sed 's/^# \{0,3\}//' \
        >&$((${1:-2} ? 2 : 1))
    exit "${1:-2}"
}
fail() { echo "peers-bench.sh: $*" >&2; exit 1; }
number() {
    [[ $2 =~ ^[1-9][0-9]*$ ]] ||
        { echo "peers-bench.sh: $1 expects a positive whole number, not '$2'" >&2; exit 2; }
}
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help) usage 0 ;;
    --runs) [ $# -ge 2 ] || usage; number --runs "$2"; runs=$2; shift 2 ;;
    --no-peers) peers=0; shift ;;
    --no-callgrind) callgrind=0; shift ;;
    --callgrind-outer)
        [ $# -ge 2 ] || usage
        number --callgrind-outer "$2"
        callgrind_outer=$2
        shift 2
        ;;
    --runner) [ $# -ge 2 ] || usage; runner=$2; shift 2 ;;
    --shared) [ $# -ge 2 ] || usage; shared=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
    esac
done
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
outer=${2:-200000}
number OUTER "$outer"
[ "$outer" -le 4294967295 ] || { echo "peers-bench.sh: OUTER is a 32-bit count" >&2; exit 2; }
[ "$callgrind_outer" -gt 1 ] ||
    { echo "peers-bench.sh: --callgrind-outer must be above 1" >&2; exit 2; }
runner=$(realpath "$runner") shared=$(realpath "$shared")
source_asm=$shared/bench/bench.asm freedos=$shared/guest-images/freedos-boot-1.4MB.img
peer_script=$shared/bench/run-peers.sh
for file in "$runner" "$source_asm" "$freedos"; do
    [ -f "$file" ] || fail "missing $file"
done
for tool in nasm mcopy mtype; do
    command -v $tool >/dev/null || fail "needs $tool (Debian packages nasm, mtools)"
done
if [ $callgrind = 1 ] && ! command -v valgrind >/dev/null; then
    echo "callgrind skipped: valgrind is not installed"
    callgrind=0
fi
if [ "$outer" = 1 ]; then
    peers=0 callgrind=0 runs=1
elif [ $peers = 1 ]; then
    # run-peers.sh times a command that fails like one that works: without all
    # of its tools there would be figures, but wrong ones.
    missing=()
    for tool in dosbox qemu-system-i386 bc; do
        command -v $tool >/dev/null || missing+=("$tool")
    done
    if [ ! -f "$peer_script" ]; then
        echo "peers skipped: no $peer_script"
        peers=0
    elif [ ${#missing[@]} -gt 0 ]; then
        echo "peers skipped: not installed: ${missing[*]}" \
            "(Debian packages dosbox, qemu-system-x86, bc)"
        peers=0
    fi
fi

work=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$work"
: >runs.txt
inner=200
instructions() { echo $((1047 + $1 * (19 + 50 * inner))); }
# The interpreter's lines for these counts are known; for any other count the
# interpreter's first run sets the line every other run must print.
declare -A expected=([1]="CHK=3639 SUM=002DDB49" [200000]="CHK=3B05 SUM=ED4A016E")

sizes=(1)
[ "$outer" = 1 ] || sizes+=("$outer")
[ $callgrind = 0 ] || sizes+=("$callgrind_outer")
for o in $(printf '%s\n' "${sizes[@]}" | sort -un); do
    nasm -f bin -DBOOT -DOUTER="$o" -DINNER=$inner -o "boot_$o.bin" "$source_asm"
    dd if=/dev/zero of="boot_$o.img" bs=512 count=2880 status=none
    dd if="boot_$o.bin" of="boot_$o.img" bs=512 count=1 conv=notrunc status=none
    nasm -f bin -DOUTER="$o" -DINNER=$inner -o "BENCH_$o.COM" "$source_asm"
done

MODES=(interp tier)
# mode_args MODE: the runner's options for MODE, in $args. The tier is named on
# even though it is the default, so a changed default cannot mislabel a figure.
mode_args() {
    if [ "$1" = interp ]; then
        args=(--interpret-only)
    else
        args=(--set Hardware/TranslateCode=1)
    fi
}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f\n", b - a }'; }
result_line() { grep -o 'CHK=[0-9A-F]\{4\} SUM=[0-9A-F]\{8\}' "$1" | head -1 || true; }
# check WHAT OUTER LINE: the line must be the interpreter's for OUTER.
check() {
    local what=$1 o=$2 line=$3
    [ -n "$line" ] || fail "$what, OUTER $o: no result line"
    if [ -z "${expected[$o]:-}" ]; then
        [[ $what == *interp* ]] || fail "$what, OUTER $o: ran before the interpreter set the line"
        expected[$o]=$line
    fi
    [ "$line" = "${expected[$o]}" ] ||
        fail "$what, OUTER $o: '$line', the interpreter's is '${expected[$o]}'"
}

# boot MODE OUTER: seconds (in $seconds) of the whole vemlo-run process on the
# boot floppy. The checks keep their state, so these run in this shell.
boot() {
    local mode=$1 o=$2 t0 t1 status=0 args
    mode_args "$mode"
    t0=$(now)
    "$runner" --drive-a "boot_$o.img" --com1-stdout --exit-port 0xF4 --seconds 600 \
        "${args[@]}" >boot.out 2>boot.err </dev/null || status=$?
    t1=$(now)
    # The workload writes 10h to the exit port when it is done.
    [ $status = 16 ] ||
        { cat boot.err >&2; fail "boot $mode, OUTER $o: vemlo-run ended with $status"; }
    check "boot $mode" "$o" "$(result_line boot.out)"
    seconds=$(elapsed "$t0" "$t1")
}

# dos MODE OUTER: FreeDOS boots from a fresh copy of the image and runs
# BENCH.COM from its prompt: the session's $seconds and $counted instructions.
dos() {
    local mode=$1 o=$2 t0 t1 status=0 args
    mode_args "$mode"
    cp "$freedos" dos.img
    chmod u+w dos.img
    mcopy -i dos.img "BENCH_$o.COM" ::BENCH.COM
    t0=$(now)
    "$runner" --drive-a dos.img --seconds 600 --stats --screen-text "${args[@]}" \
        --type '{wait-text:A:\>}bench{Enter}' --until-text 'CNT=' >dos.out 2>dos.err </dev/null ||
        status=$?
    t1=$(now)
    [ $status = 0 ] ||
        { cat dos.out dos.err >&2; fail "DOS $mode, OUTER $o: vemlo-run ended with $status"; }
    check "DOS $mode (screen)" "$o" "$(result_line dos.out)"
    mtype -i dos.img ::RESULT.TXT >dos.result 2>/dev/null || : >dos.result
    check "DOS $mode (RESULT.TXT)" "$o" "$(result_line dos.result)"
    seconds=$(elapsed "$t0" "$t1")
    counted=$(sed -n 's/^instructions: //p' dos.err)
}

mips() { awk -v w="$(($(instructions "$3") - $(instructions 1)))" -v a="$1" -v b="$2" \
    'BEGIN { if (b > a) printf "%.1f\n", w / (b - a) / 1e6; else print "nan" }'; }

# Figures per contender, one line a round, in files under figures/.
rm -rf figures && mkdir figures
record() { echo "$2" >>"figures/$1"; echo "round $round: $1 $2" >>runs.txt; }
for ((round = 1; round <= runs; ++round)); do
    echo "round $round of $runs" >&2
    for mode in "${MODES[@]}"; do
        boot "$mode" 1
        small=$seconds
        if [ "$outer" != 1 ]; then
            boot "$mode" "$outer"
            big=$seconds
            echo "round $round: boot $mode t(1) $small t($outer) $big" >>runs.txt
            record "boot-$mode" "$(mips "$small" "$big" "$outer")"
        fi
        dos "$mode" 1
        small=$seconds small_n=$counted
        record "dos-boot-$mode" "$small"
        if [ "$outer" != 1 ]; then
            dos "$mode" "$outer"
            big=$seconds big_n=$counted
            echo "round $round: DOS $mode t(1) $small ($small_n instr.)" \
                "t($outer) $big ($big_n instr.)" >>runs.txt
            record "dos-$mode" "$(mips "$small" "$big" "$outer")"
            record "dos-session-$mode" \
                "$(awk -v n="$big_n" -v t="$big" 'BEGIN { printf "%.1f\n", n / t / 1e6 }')"
        fi
    done
    if [ $peers = 1 ]; then
        bash "$peer_script" "$work/peers" "$outer" >peers.out 2>peers.err ||
            { cat peers.err >&2; fail "run-peers.sh failed"; }
        cat peers.out >>runs.txt
        while read -r name value _ _ rest; do
            name=${name%:}
            # A DOSBox run shows its RESULT.TXT: it must be the workload's line.
            if [[ $rest == *CHK=* ]] && [[ $rest != *"${expected[$outer]}"* ]]; then
                echo "round $round: $name printed $rest, not ${expected[$outer]}: left out" |
                    tee -a runs.txt >&2
                value=nan
            fi
            record "peer-$name" "$value"
        done <peers.out
    fi
done

# summary FILE [DIGITS]: median [min-max] of the numbers in FILE. A round whose
# large run took no longer than its small one (OUTER too small for the clock)
# has no figure; their count is shown.
summary() {
    [ -s "figures/$1" ] || { echo "-"; return; }
    sort -g "figures/$1" | awk -v d="${2:-1}" '/^[0-9.]+$/ { v[++n] = $1; next } { ++bad } END {
        f = "%." d "f"
        m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        if (n) printf f " [" f "-" f "]", m, v[1], v[n]
        else printf "-"
        if (bad) printf " (%d without a figure)", bad
        printf "\n" }'
}
median() { summary "$1" | cut -d' ' -f1; }
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'
}

# Host instructions (Ir) of the whole process for OUTER 1 and K.
declare -A per_guest
if [ $callgrind = 1 ]; then
    echo "callgrind, OUTER 1 and $callgrind_outer" >&2
    for mode in "${MODES[@]}"; do
        declare -A ir=()
        mode_args "$mode"
        for o in 1 "$callgrind_outer"; do
            status=0
            valgrind --tool=callgrind --callgrind-out-file="callgrind.$mode.$o" "$runner" \
                --drive-a "boot_$o.img" --com1-stdout --exit-port 0xF4 --seconds 3600 \
                "${args[@]}" >boot.out 2>callgrind.err </dev/null || status=$?
            [ $status = 16 ] ||
                { cat callgrind.err >&2; fail "callgrind $mode, OUTER $o: ended with $status"; }
            check "callgrind $mode" "$o" "$(result_line boot.out)"
            ir[$o]=$(sed -n 's/^summary: *//p' "callgrind.$mode.$o")
            echo "callgrind $mode OUTER $o: Ir ${ir[$o]}" >>runs.txt
        done
        per_guest[$mode]=$(awk -v a="${ir[1]}" -v b="${ir[$callgrind_outer]}" \
            -v w="$(($(instructions "$callgrind_outer") - $(instructions 1)))" \
            'BEGIN { printf "%.1f", (b - a) / w }')
    done
fi

if [ "$outer" = 1 ]; then
    echo "OUTER 1: every result line checked (boot floppy and FreeDOS, tier and interpreter);"
    echo "no MIPS from one size: give a larger OUTER for the figures"
    exit 0
fi
tier=$(median boot-tier)
echo
echo "Shared workload, OUTER $outer (W = $(instructions "$outer")) against OUTER 1, runs: $runs,"
echo "median [min-max], whole-process wall time on this machine" \
    "($(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
line() { printf '%-44s %-26s %s\n' "$@"; }
row() { line "$1" "$(summary "$2")" "$(ratio "$tier" "$(median "$2")")"; }
line "Boot floppy (vemlo-run --drive-a IMG)" "guest MIPS" "tier on / it"
row "Vemlo-PC, translation tier" boot-tier
row "Vemlo-PC, --interpret-only" boot-interp
if [ $peers = 1 ]; then
    shopt -s nullglob
    for file in figures/peer-*; do
        row "${file#figures/peer-}" "${file#figures/}"
    done
fi
echo
line "FreeDOS, BENCH.COM from its prompt" "tier on" "--interpret-only"
line "boot and OUTER 1, seconds" "$(summary dos-boot-tier 3)" "$(summary dos-boot-interp 3)"
line "the workload under DOS, guest MIPS" "$(summary dos-tier)" "$(summary dos-interp)"
line "whole session of OUTER $outer, guest MIPS" "$(summary dos-session-tier)" \
    "$(summary dos-session-interp)"
if [ $callgrind = 1 ]; then
    echo
    echo "Host instructions per guest instruction" \
        "(callgrind, OUTER $callgrind_outer minus OUTER 1):"
    echo "  translation tier ${per_guest[tier]}, --interpret-only ${per_guest[interp]}"
fi
