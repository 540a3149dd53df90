#!/usr/bin/env bash
# Machine states end to end: saved by one vemlo-run and loaded by another.
#   states.sh prompt    RUNNER WORKDIR IMAGE
#   states.sh tick-keys RUNNER WORKDIR TICKKEYS.bin
#   states.sh host-graphics RUNNER WORKDIR DIAGONAL.bin
#   states.sh mid-copy  RUNNER WORKDIR IMAGE SHARE-GUEST-DIR
#   states.sh cycles    RUNNER WORKDIR IMAGE SHARE-GUEST-DIR [CYCLES [RUNNER-OPTION...]]
# Each run works on private copies in WORKDIR and never writes to IMAGE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/checks.sh"

command=$1 runner=$2 work=$3
shift 3
enter_fresh_workdir "$work"

# run [runner options...]: status 0 expected; the screen text goes to screen.txt.
run() {
    local status=0
    "$runner" --seconds 120 --screen-text --stats "$@" >screen.txt 2>stats.txt || status=$?
    [ "$status" -eq 0 ] || fail "vemlo-run ended with status $status"
}

# The number after WORD on the first line of FILE.
count_after() {
    head -1 "$2" | sed -n "s/.*$1 0*\([0-9][0-9]*\).*/\1/p"
}

# share_floppy IMAGE GUEST-DIR: a.img boots FreeDOS with the share driver,
# drive C: the host folder ./host.
share_floppy() {
    cp "$1" a.img
    chmod u+w a.img
    mkdir -p host
    { mtype -i a.img ::CONFIG.SYS; echo 'DEVICE=A:\VSHARE.SYS'; } | tr -d '\r' |
        sed 's/$/\r/' >config.sys
    printf '@echo off\r\n' >autoexec.bat
    mcopy -o -i a.img config.sys ::CONFIG.SYS
    mcopy -o -i a.img autoexec.bat ::AUTOEXEC.BAT
    mcopy -o -i a.img "$2/VSHARE.SYS" ::
}

case "$command" in
prompt)
    # At the prompt with a directory listing on the screen: the loaded
    # machine shows the same picture and takes typing as the saved one would.
    cp "$1" a.img
    chmod u+w a.img
    run --drive-a a.img --drive-b "" \
        --type '{wait-text:A:\>}dir{Enter}{wait-text:bytes free}{wait:300}{shot:saved.png}{save:prompt.state}' \
        --exit-after-type
    run --load-state prompt.state \
        --type '{shot:loaded.png}ver{Enter}{wait-text:FreeCom version}' --exit-after-type
    cmp -s saved.png loaded.png || fail "the loaded screen differs from the saved one"
    expect_screen 'README   TXT'
    expect_screen 'FreeCom version'
    cmp -s "$1" a.img || fail "the image changed"
    ;;
tick-keys)
    # A guest counting timer ticks and keys goes on counting after a load.
    program=$1
    run --load "$program@1000:0000" --type '{wait:300}abc{wait:1000}{text:saved.txt}{save:count.state}' \
        --exit-after-type
    run --load-state count.state \
        --type '{text:loaded.txt}de{wait:1000}{text:later.txt}q' --until-text NEVER-SHOWN
    ticks=$(count_after TICKS saved.txt) keys=$(count_after KEYS saved.txt)
    [ "$keys" -eq 3 ] && [ "$ticks" -ge 10 ] || fail "before the save: $(head -1 saved.txt)"
    [ "$(count_after TICKS loaded.txt)" -ge "$ticks" ] && [ "$(count_after KEYS loaded.txt)" -eq 3 ] ||
        fail "right after the load: $(head -1 loaded.txt), saved $(head -1 saved.txt)"
    later=$(count_after TICKS later.txt)
    [ "$later" -ge $((ticks + 10)) ] && [ "$(count_after KEYS later.txt)" -eq 5 ] ||
        fail "after the load: $(head -1 later.txt), saved $(head -1 saved.txt)"
    ;;
host-graphics)
    # The host graphics picture lives only on the display surface: a state
    # keeps it, and the loaded guest ends with the same screen.
    run --load "$1@1000:0000" --type '{wait:100}{save:drawn.state}' --screenshot saved.png
    run --load-state drawn.state --screenshot loaded.png
    cmp -s saved.png loaded.png || fail "the loaded picture differs from the saved one"
    ;;
mid-copy)
    # A state saved while COPY writes to the shared folder, loaded by a fresh
    # runner, finishes the copy: the host file equals its source. A state
    # whose open file has gone is refused with its name.
    share_floppy "$1" "$2"
    head -c 1000000 /dev/urandom >big.bin
    mcopy -o -i a.img big.bin ::BIG.BIN
    run --drive-a a.img --drive-b "" --set "HostDrives/C=$work/host" --speed 1000 \
        --type '{wait-text:A:\>}copy a:\big.bin c:\big.bin{Enter}{wait:600}{save:copy.state}' \
        --exit-after-type
    [ -f host/BIG.BIN ] || fail "the copy had not begun at the save"
    ! cmp -s big.bin host/BIG.BIN || fail "the copy had ended before the save"
    mv host/BIG.BIN host/gone.bin
    status=0
    "$runner" --load-state copy.state --set "HostDrives/C=$work/host" --seconds 30 \
        >screen.txt 2>stats.txt || status=$?
    [ "$status" -eq 125 ] || fail "a state with a missing open file ran (status $status)"
    grep -qF 'C:\BIG.BIN' stats.txt || fail "the refusal does not name the file"
    mv host/gone.bin host/BIG.BIN
    run --load-state copy.state --set "HostDrives/C=$work/host" \
        --type '{wait-new-text:A:\>}' --exit-after-type
    expect_screen 'a:\big.bin => c:\big.bin'
    cmp -s big.bin host/BIG.BIN || fail "the finished copy differs from its source"
    ;;
cycles)
    # The same session with and without save/load cycles at random moments
    # in between gives the same files and the same screen.
    share_floppy "$1" "$2"
    cycles=${3:-200}
    extra=("${@:4}") # --interpret-only, say
    head -c 65536 /dev/urandom >data.bin
    mcopy -o -i a.img data.bin ::DATA.BIN
    commands=('copy /y a:\data.bin c:\d1.bin' 'dir c:\' 'type a:\config.sys'
        'copy /y c:\d1.bin c:\d2.bin' 'dir a:\' 'del c:\d1.bin' 'copy /y a:\config.sys c:\cfg.txt'
        'ver')
    plain='{wait-text:A:\>}' cycled='{wait-text:A:\>}'
    RANDOM=25
    # MARK N prints "done-N", which only its output shows: the end of step N.
    printf '@echo done-%%1\r\n' >mark.bat
    mcopy -o -i a.img mark.bat ::MARK.BAT
    for ((step = 0; step < cycles; ++step)); do
        line=${commands[step % ${#commands[@]}]}
        done_keys="mark $step{Enter}{wait-text:done-$step}"
        plain+="$line{Enter}$done_keys"
        # A save and a load at a random moment: while the command is typed,
        # while it runs, or at the prompt after it.
        case $((RANDOM % 3)) in
        0) cycled+="${line:0:3}{save:c.state}{load:c.state}${line:3}{Enter}$done_keys" ;;
        1) cycled+="$line{Enter}{wait:$((RANDOM % 20))}{save:c.state}{load:c.state}$done_keys" ;;
        2) cycled+="$line{Enter}$done_keys{save:c.state}{load:c.state}" ;;
        esac
    done
    # The last screen shows nothing of the host (the free space of c:\).
    plain+='cls{Enter}{wait:300}ver{Enter}{wait-text:FreeCom version}{wait:300}'
    cycled+='cls{Enter}{wait:300}ver{Enter}{wait-text:FreeCom version}{wait:300}'
    cp a.img plain.img
    mkdir -p host
    run "${extra[@]}" --drive-a plain.img --drive-b "" --set "HostDrives/C=$work/host" \
        --type "$plain{shot:plain.png}" --exit-after-type
    mv host plain-host
    mkdir host
    run "${extra[@]}" --drive-a a.img --drive-b "" --set "HostDrives/C=$work/host" \
        --type "$cycled{shot:cycled.png}" --exit-after-type
    diff -r plain-host host >/dev/null || fail "the shared folders differ: $(diff -r plain-host host)"
    cmp -s plain.img a.img || fail "the floppies differ"
    cmp -s plain.png cycled.png || fail "the last screens differ"
    ;;
*)
    fail "unknown command $command"
    ;;
esac
echo "states $command: passed"
