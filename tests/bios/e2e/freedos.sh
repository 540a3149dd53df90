#!/usr/bin/env bash
# End-to-end runs of vemlo-run with FreeDOS and disk images made by mtools.
#   freedos.sh boot       RUNNER WORKDIR IMAGE
#   freedos.sh programs   RUNNER WORKDIR IMAGE HELLO.COM WRITER.COM WRITER-DATA
#   freedos.sh hard-disks RUNNER WORKDIR IMAGE
#   freedos.sh no-system  RUNNER WORKDIR
#   freedos.sh boot-order RUNNER WORKDIR IMAGE BOOTMARK.bin
#   freedos.sh bad-images RUNNER WORKDIR
#   freedos.sh unbootable RUNNER WORKDIR
#   freedos.sh time       RUNNER WORKDIR IMAGE
#   freedos.sh key-hook   RUNNER WORKDIR IMAGE KBHOOK.COM
#   freedos.sh dos-poll   RUNNER WORKDIR IMAGE DOSPOLL.COM
#   freedos.sh mid-script RUNNER WORKDIR IMAGE
#   freedos.sh slow-typing RUNNER WORKDIR IMAGE
#   freedos.sh dir        RUNNER WORKDIR IMAGE
#   freedos.sh guest-clock RUNNER WORKDIR IMAGE
# Each run works on private copies in WORKDIR and never writes to IMAGE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/checks.sh"

command=$1 runner=$2 work=$3
shift 3
enter_fresh_workdir "$work"

# run FLOPPY-A [runner options...]: the screen text goes to screen.txt.
run() {
    local floppy=$1
    shift
    local status=0
    "$runner" --drive-a "$floppy" --drive-b "" --seconds 60 --screen-text --stats "$@" \
        >screen.txt 2>stats.txt || status=$?
    [ "$status" -eq 0 ] || fail "vemlo-run ended with status $status"
}

private_copy() {
    cp "$1" "$2"
    chmod u+w "$2"
}

# A hard disk of 150 cylinders x 8 heads x 17 sectors: one FAT16 partition
# from cylinder 0, head 1 to the end, as a DOS partitioning tool lays it out.
make_hard_disk() {
    local image=$1
    truncate -s $((150 * 8 * 17 * 512)) "$image"
    # Entry 1: start CHS 0/1/1, type 04h, end CHS 149/7/17, LBA 17, 20383 sectors.
    printf '\x00\x01\x01\x00\x04\x07\x11\x95\x11\x00\x00\x00\x9f\x4f\x00\x00' |
        dd of="$image" bs=1 seek=446 conv=notrunc status=none
    printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none
    mkfs.fat -F 16 -g 8/17 -h 17 --offset=17 "$image" 10191 >/dev/null
}
PARTITION_OFFSET=$((17 * 512))

case "$command" in
boot)
    private_copy "$1" a.img
    run a.img --type '{wait-text:A:\>}ver /r{Enter}' --until-text 'FreeDOS kernel version'
    expect_screen 'FreeCom version'
    expect_screen 'FreeDOS kernel version'
    cmp -s "$1" a.img || fail "booting changed the image"
    ;;
programs)
    private_copy "$1" a.img
    mcopy -i a.img "$2" ::HELLO.COM
    mcopy -i a.img "$3" ::WRITER.COM
    run a.img --type '{wait-text:A:\>}hello{Enter}{wait-text:guest program}writer{Enter}' \
        --until-text 'WRITTEN'
    expect_screen 'Hello from a guest program on the disk'
    mtype -i a.img ::OUT.TXT >out.txt
    cmp out.txt "$4" || fail "OUT.TXT as read back differs from what the guest wrote"
    ;;
hard-disks)
    private_copy "$1" a.img
    make_hard_disk c.img
    make_hard_disk d.img
    echo "A file the host put on C:" >host.txt
    mcopy -i "c.img@@$PARTITION_OFFSET" host.txt ::HOST.TXT
    run a.img --drive-c "$work/c.img" --drive-d "$work/d.img" \
        --type '{wait-text:A:\>}type C:\HOST.TXT{Enter}copy A:\CONFIG.SYS D:\CFG.TXT{Enter}{wait-text:D:\CFG.TXT}dir D:{Enter}' \
        --until-text 'CFG      TXT'
    expect_screen 'A file the host put on C:'
    mtype -i "d.img@@$PARTITION_OFFSET" ::CFG.TXT >copied.txt
    mtype -i a.img ::CONFIG.SYS >original.txt
    cmp copied.txt original.txt || fail "the file DOS copied to D: differs on the host"
    ;;
boot-order)
    # C: holds a boot sector that names its drive; A: holds FreeDOS.
    private_copy "$1" a.img
    truncate -s $((2 * 8 * 17 * 512)) c.img
    dd if="$2" of=c.img conv=notrunc status=none
    run a.img --drive-c "$work/c.img" --boot-order 1 --until-text 'Booted from drive 80'
    run a.img --drive-c "$work/c.img" --boot-order 0 --until-text 'A:\>'
    # With A: empty, order 0 goes on to C:.
    run "" --drive-c "$work/c.img" --until-text 'Booted from drive 80'
    ;;
no-system)
    # No floppy, and a hard disk without a boot sector.
    truncate -s $((2 * 8 * 17 * 512)) blank.img
    run "" --drive-c "$work/blank.img" \
        --type '{wait-text:[Press any key to restart]}x{wait:3000}' \
        --until-text '[Press any key to restart]'
    expect_screen 'No Operating System Present!'
    expect_screen 'Vemlo-PC requires an operating system in order to function.'
    grep -qx 'restarts: 1' stats.txt || fail "the key did not restart the machine"
    ;;
bad-images)
    # Images no drive can take: each is refused with its reason and the run
    # ends at once with the set-up status, without a --seconds limit to end
    # it otherwise; the file is left as it was.
    : >empty.img
    printf 'x' >one-byte.img
    head -c 511 /dev/zero >short.img
    mkdir folder.img
    truncate -s $((2880 * 1024 + 1024)) too-large-floppy.img
    for drive in a c; do
        for image in empty.img one-byte.img short.img folder.img too-large-floppy.img missing.img; do
            [ "$drive" = c ] && [ "$image" = too-large-floppy.img ] && continue
            [ -d "$image" ] || [ ! -e "$image" ] || cp "$image" before.img
            status=0
            timeout 60 "$runner" --drive-a "" --drive-b "" --drive-$drive "$work/$image" \
                --screen-text >screen.txt 2>stats.txt || status=$?
            [ "$status" -eq 125 ] || fail "$drive: $image: vemlo-run ended with status $status"
            grep -qxF "Vemlo-PC: Cannot open disk image: $work/$image" stats.txt ||
                fail "$drive: $image: the refusal was not reported"
            grep -qxF "vemlo-run: drive ${drive^^}: cannot use $work/$image" stats.txt ||
                fail "$drive: $image: the run did not say which drive ended it"
            [ -d "$image" ] || [ ! -e "$image" ] || cmp -s "$image" before.img ||
                fail "$drive: $image: the refused image was changed"
        done
    done
    [ ! -e missing.img ] || fail "a missing image was created"
    ;;
unbootable)
    # Images a drive takes but the BIOS cannot boot (no boot signature, a
    # sparse 100 GB disk of zeros): the boot failure is on the screen, and
    # with nothing typed to restart the machine the run ends there.
    head -c $((1440 * 1024)) /dev/urandom >garbage.img
    printf '\x00\x00' | dd of=garbage.img bs=1 seek=510 conv=notrunc status=none
    truncate -s 100G sparse.img
    for case in "a garbage.img" "c sparse.img"; do
        set -- $case
        status=0
        timeout 60 "$runner" --drive-a "" --drive-b "" --drive-$1 "$work/$2" --screen-text \
            >screen.txt 2>stats.txt || status=$?
        [ "$status" -eq 125 ] || fail "$2: vemlo-run ended with status $status"
        grep -qF 'vemlo-run: no drive holds a system to boot' stats.txt ||
            fail "$2: the run did not say why it ended"
        expect_screen 'No Operating System Present!'
    done
    ;;
dir)
    # Typing while the screen is read from the runner's thread: in a
    # -fsanitize=thread build any race ends vemlo-run with status 66.
    private_copy "$1" a.img
    run a.img --type '{wait-text:A:\>}dir{Enter}' --until-text 'bytes free'
    expect_screen 'CONFIG   SYS'
    ;;
mid-script)
    # The screen saved on the way, once the prompt is back after the command
    # (not the prompt the command was typed on), and the run ends with the script.
    # The command's echo is awaited before Enter: the first "A:\>" on the screen
    # may be AUTOEXEC's own, with the typed keys still waiting to be read.
    private_copy "$1" a.img
    run a.img --type '{wait-text:A:\>}ver /r{wait-text:A:\>ver /r}{Enter}{wait-new-text:A:\>}{text:mid.txt}{shot:mid.png}' \
        --exit-after-type
    grep -qF 'FreeDOS kernel version' mid.txt || fail "mid.txt was saved before the command's output"
    [ "$(head -c 8 mid.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "mid.png is no PNG"
    ;;
slow-typing)
    # At PC/XT speed the guest reads keys slower than the script types them:
    # every key still arrives, in order, once the BIOS buffer has room.
    private_copy "$1" a.img
    line=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
    run a.img --speed xt --seconds 120 \
        --type "{wait-text:A:\\>}echo $line{Enter}{wait-new-text:A:\\>}" --exit-after-type
    expect_screen "A:\\>echo $line"
    [ "$(grep -c "^$line" screen.txt)" = 1 ] || fail "the echo is not the line typed"
    ;;
key-hook)
    # A program's INT 15h AH=4Fh hook empties the key buffer through DS and
    # must find the BIOS data segment there; DOS goes on working afterwards.
    private_copy "$1" a.img
    mcopy -i a.img "$2" ::KBHOOK.COM
    run a.img --type '{wait-text:A:\>}kbhook{Enter}{wait-text:Hook ready}x{wait-text:Hook saw}ver /r{Enter}' \
        --until-text 'FreeDOS kernel version'
    expect_screen 'Hook saw DS=0040'
    ;;
dos-poll)
    # A program that asks DOS for a key over and over (INT 21h AH=0Bh, AH=06h
    # DL=FFh or AX=4406h) is waiting: the run loop idles most of the five
    # seconds it polls; one that works between its checks is never put to
    # sleep. Each takes the key. The programs are in the directory of $2.
    private_copy "$1" a.img
    programs=$(dirname "$2")
    for program in dospoll dosdcon doshndl doswork; do
        mcopy -i a.img "$programs/${program^^}.COM" ::
    done
    for program in dospoll dosdcon doshndl doswork; do
        run a.img --type "{wait-text:A:\\>}$program{Enter}{wait-text:POLLING}{wait:5000}x" \
            --until-text 'GOT KEY'
        idle=$(sed -n 's/^guest idle: \([0-9]*\).*/\1/p' stats.txt)
        case $program in
        doswork) [ "$idle" -lt 10 ] || fail "$program: a working guest idled $idle % of the time" ;;
        *) [ "$idle" -ge 30 ] || fail "$program: the guest idled only $idle % of the time" ;;
        esac
    done
    ;;
time)
    # DOS's TIME converts the BIOS tick count back to a time of day: it must
    # show the host's local time, read just before and after the run.
    private_copy "$1" a.img
    before=$(date +%s.%N)
    run a.img --type '{wait-text:A:\>}time{Enter}' --until-text 'Enter new time'
    after=$(date +%s.%N)
    shown=$(grep -oE 'Current time is *[0-9]+:[0-9]+:[0-9]+(\.[0-9]+)? *[ap]' screen.txt) ||
        fail "TIME showed no time"
    python3 - "$shown" "$before" "$after" <<'PY' || fail "TIME is not the host's time"
import re, sys, time
shown, before, after = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
h, m, s, hundredths, half = re.search(r"(\d+):(\d+):(\d+)(\.\d+)? *([ap])", shown).groups()
seconds = int(h) % 12 * 3600 + int(m) * 60 + int(s) + float(hundredths or 0)
seconds += 43200 if half == "p" else 0
def local(t):
    tm = time.localtime(t)
    return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + t % 1
# DOS's own conversion of ticks to a time of day is off by up to about half
# a second depending on the hour (seen 0.4 s late in the evening, and once
# a full second early), so one and a half seconds is the slack on either
# side, with a second more when this TIME shows no hundredths (it cuts them
# off). The fault this guards against was 5-8 s.
cut = 0 if hundredths else 1
low, high = local(before) - 1.5 - cut, local(after) + 1.5
if high < low:  # the run crossed midnight
    high += 86400
    seconds += 86400 if seconds < low else 0
print(f"shown {seconds:.2f}, host {low:.2f}..{high:.2f}")
sys.exit(0 if low <= seconds <= high else 1)
PY
    ;;
guest-clock)
    # TIME sets the guest's clock, which runs on from there (the host's
    # clock is left alone); --clock starts it at a given date and time, and
    # the guest's midnight comes when its own clock gets there.
    private_copy "$1" a.img
    host_before=$(date +%s)
    run a.img --type '{wait-text:A:\>}time 10:30{Enter}{wait-new-text:A:\>}{wait:3000}time{Enter}' \
        --until-text 'Enter new time'
    shown=$(grep -oE 'Current time is *10:30:[0-9]+' screen.txt) || fail "TIME does not show 10:30"
    seconds=${shown##*:}
    [ "$((10#$seconds))" -ge 2 ] && [ "$((10#$seconds))" -le 15 ] ||
        fail "the guest's clock did not run on from 10:30 ($shown)"
    [ $(($(date +%s) - host_before)) -lt 120 ] || fail "the host's clock moved"
    run a.img --clock 1999-12-31T23:59:50 \
        --type '{wait-text:A:\>}date{Enter}{wait-text:Enter new date}{Enter}{wait-new-text:A:\>}{wait:11000}date{Enter}' \
        --until-text '01-01-2000'
    expect_screen 'Current date is Fri 12-31-1999'
    expect_screen 'Current date is Sat 01-01-2000'
    ;;
*)
    fail "unknown command $command"
    ;;
esac
echo "passed: $command"
