#!/usr/bin/env bash
# Real DOS programs in one FreeDOS session, run through the translation tier
# and through the interpreter alone: packed programs (which unpack
# themselves over the memory their previous run left) and the compiled
# programs they were packed from, each run several times, so that later runs
# meet the blocks earlier runs translated. Host code is made after a block's
# usual number of runs and after its first; every form, run deterministically,
# must leave the same screen and the same files as the interpreter after the
# same number of instructions, and the programs' own results must be right.
#   real-programs.sh RUNNER WORKDIR IMAGE PROGRAMS-DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2e/checks.sh"

runner=$1 work=$2 image=$3 built=$4
enter_fresh_workdir "$work"

# The session: each program packed, packed again, and as compiled; the
# file each run writes is kept under a name of its own.
# HELLO writes nothing: its start-up, unpacking 39 KB, is what it does;
# BIGCODE runs 560 functions, 53 KB of code, over and over.
programs=(PRIMES PI TINYASM HELLO BIGCODE)
declare -A output=([PRIMES]=PRIMES.OUT [PI]=PI.OUT [TINYASM]=TINYASM.BIN)
{
    printf '@echo off\r\n'
    for run in 1 2 3; do
        for program in "${programs[@]}"; do
            [ "$run" -eq 3 ] && name=$program || name=${program}P
            printf '%s\r\n' "$name"
            [ -n "${output[$program]:-}" ] &&
                printf 'copy %s %s.R%s > NUL\r\n' "${output[$program]}" "${program:0:6}" "$run"
        done
    done
    printf 'echo ALL DONE\r\n'
} >autoexec.bat

# session NAME RUNNER-OPTIONS...: runs the session; NAME/ gets the screen
# (screen.txt) and every file of the disk.
session() {
    local name=$1
    shift
    mkdir -p "$name/files"
    cp "$image" "$name/a.img"
    chmod u+w "$name/a.img"
    mcopy -o -i "$name/a.img" autoexec.bat ::AUTOEXEC.BAT
    for program in "${programs[@]}"; do
        mcopy -o -i "$name/a.img" "$built/$program.COM" "$built/${program}P.EXE" ::
    done
    # The prompt after the batch is the last thing drawn (the batch runs with
    # echo off): ending at ALL DONE would take the screen before or after it.
    local status=0
    (cd "$name" && "$runner" --deterministic --drive-a a.img --drive-b "" --seconds 3000 \
        --screen-text --until-text 'A:\>' --report report.json "$@" >screen.txt 2>stats.txt) ||
        status=$?
    [ "$status" -eq 0 ] || { cat "$name/screen.txt" >&2; fail "$name: vemlo-run ended with status $status"; }
    mcopy -n -i "$name/a.img" '::*.*' "$name/files/"
}

session interpreter --interpret-only
session tier
session tier-at-once --set Hardware/HostCodeAfterRuns=1

cd interpreter
expect_screen 'ALL DONE'
[ "$(grep -c 'primes below 30000: 3245' screen.txt)" -eq 3 ] || fail "PRIMES counted wrong"
[ "$(grep -c 'pi: 710 groups written' screen.txt)" -eq 3 ] || fail "PI wrote wrong"
[ "$(grep -c 'tinyasm: 215 symbols, 4481 bytes, 0 errors' screen.txt)" -eq 3 ] ||
    fail "TINYASM assembled wrong"
[ "$(grep -c 'hello: 600 lines of help, 2dc0' screen.txt)" -eq 3 ] || fail "HELLO started wrong"
[ "$(grep -c 'bigcode: 4cfd 694c' screen.txt)" -eq 3 ] || fail "BIGCODE computed wrong"
head -c 12 files/PI.R1 | grep -qx '314159265358' || fail "PI's digits are wrong"
cd ..

for form in tier tier-at-once; do
    cmp interpreter/screen.txt "$form/screen.txt" >/dev/null || {
        diff interpreter/screen.txt "$form/screen.txt" >&2 || true
        fail "$form: the screen differs from the interpreter's"
    }
    diff -r interpreter/files "$form/files" >&2 || fail "$form: the files differ from the interpreter's"
    [ "$(instructions interpreter/report.json)" = "$(instructions "$form/report.json")" ] ||
        fail "$form: $(instructions "$form/report.json") instructions, the interpreter" \
            "$(instructions interpreter/report.json)"
done
echo "same screens and files in $(ls interpreter/files | wc -l) files" \
    "after $(instructions interpreter/report.json) instructions"
