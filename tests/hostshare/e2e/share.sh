#!/usr/bin/env bash
# End-to-end runs of FreeDOS with the share driver in vemlo-run: the host
# directory is a private folder in WORKDIR shown as "HostDrives"/"C".
#   share.sh files     RUNNER WORKDIR IMAGE GUEST-DIR
#   share.sh read-only RUNNER WORKDIR IMAGE GUEST-DIR
#   share.sh tools-disk RUNNER WORKDIR IMAGE TOOLS-IMAGE
# GUEST-DIR holds VSHARE.SYS, NETLIST.COM and ATTR.COM. Each run works on
# private copies of the images and never writes to them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/checks.sh"

command=$1 runner=$2 work=$3 image=$4 guest=$5
rm -rf "$work"
mkdir -p "$work/host"
cd "$work"

# expect_line FILE TEXT: FILE (DOS text) has a line holding TEXT.
expect_line() {
    tr -d '\r' <"$1" | grep -qF -- "$2" || {
        cat "$1" >&2
        fail "$1 has no line \"$2\""
    }
}

dos_text() {
    sed 's/$/\r/'
}

# boot DEVICE-ARGUMENTS MESSAGE KEYS: FreeDOS with DEVICE=A:\VSHARE.SYS
# ARGUMENTS shows the driver's MESSAGE while it starts, then runs A:\RUN.BAT
# (from standard input, ending by echoing "ALL DONE") and is typed KEYS; the
# screen text goes to screen.txt.
boot() {
    local arguments=$1 message=$2 keys=$3
    cp "$image" a.img
    chmod u+w a.img
    { mtype -i a.img ::CONFIG.SYS; echo "DEVICE=A:\\VSHARE.SYS$arguments"; } | tr -d '\r' |
        dos_text >config.sys
    dos_text >run.bat
    # Without the CLS of the image's AUTOEXEC.BAT the driver's message stays
    # on the screen until the batch runs.
    printf '@echo off\r\n' >autoexec.bat
    mcopy -o -i a.img config.sys ::CONFIG.SYS
    mcopy -o -i a.img autoexec.bat ::AUTOEXEC.BAT
    mcopy -o -i a.img "$guest/VSHARE.SYS" "$guest/NETLIST.COM" "$guest/ATTR.COM" run.bat ::
    [ -f each.bat ] && mcopy -o -i a.img each.bat ::
    local status=0
    "$runner" --drive-a a.img --drive-b "" --set "HostDrives/C=$work/host" --seconds 90 \
        --screen-text --stats --type "{wait-text:$message}{wait-text:A:\\>}run{Enter}$keys" --until-text 'ALL DONE' \
        >screen.txt 2>stats.txt || status=$?
    [ "$status" -eq 0 ] || fail "vemlo-run ended with status $status"
    expect_screen 'ALL DONE'
}

case "$command" in
files)
    mkdir -p host/sub host/out
    echo "hello from the host" >host/hello.txt
    echo "in sub" >host/sub/insub.txt
    echo "a long name" >"host/A long name.text"
    touch -d '2026-03-04 10:20:00' host/hello.txt
    head -c 1048576 /dev/urandom >host/random.bin
    # Each step of a FOR over C:\ runs a search of its own.
    printf 'echo %%1 >> c:\\out\\each.txt\r\ndir c:\\sub > nul\r\n' >each.bat
    boot "" 'VSHARE: drive C: is the host directory "C:\"' '{wait-text:Are you sure}y{Enter}' <<'BATCH'
@echo off
dir c:\ > c:\out\root.txt
dir c:\sub > c:\out\sub.txt
type c:\alongn~1.tex > c:\out\typed.txt
copy c:\random.bin a:\random.bin > nul
copy a:\random.bin c:\back.bin > nul
md c:\newdir
c:
cd \newdir
echo one > f1.txt
echo two > f2.txt
md keep
md gone
ren f1.txt g1.txt
dir > c:\out\newdir.txt
rd gone
del *.*
cd \
a:
a:\attr +r c:\hello.txt > c:\out\attr.txt
for %%f in (c:\*.*) do call a:\each.bat %%f
a:\netlist > c:\out\netlist.txt
echo ALL DONE
BATCH
    # Long names under their aliases, the host date, no "." or ".." in the root.
    expect_line host/out/ROOT.TXT 'ALONGN~1 TEX            12'
    expect_line host/out/ROOT.TXT 'HELLO    TXT            20  03-04-26 10:20a'
    expect_line host/out/ROOT.TXT 'RANDOM   BIN     1,048,576'
    expect_line host/out/ROOT.TXT 'SUB                  <DIR>'
    ! tr -d '\r' <host/out/ROOT.TXT | grep -q '^\.' || fail "the root lists . or .."
    expect_line host/out/SUB.TXT '.                    <DIR>'
    expect_line host/out/SUB.TXT '..                   <DIR>'
    expect_line host/out/SUB.TXT 'INSUB    TXT             7'
    expect_line host/out/TYPED.TXT 'a long name'
    # COPY in both directions, checked on the host.
    cmp host/random.bin host/BACK.BIN || fail "the file copied back differs"
    mtype -i a.img ::RANDOM.BIN >from-floppy.bin
    cmp host/random.bin from-floppy.bin || fail "the file copied to the floppy differs"
    # MD, CD, REN, RD and DEL *.*, which leaves the subdirectory.
    expect_line host/out/NEWDIR.TXT 'G1       TXT'
    expect_line host/out/NEWDIR.TXT 'F2       TXT'
    [ -d host/NEWDIR/KEEP ] || fail "DEL *.* removed the subdirectory"
    [ ! -e host/NEWDIR/GONE ] || fail "RD left the directory"
    [ -z "$(find host/NEWDIR -type f)" ] || fail "DEL *.* left files"
    # Attributes.
    expect_line host/out/ATTR.TXT 'attributes 01'
    stat -c %A host/hello.txt | grep -q '^-r-.r-.r-' ||
        fail "ATTR +R left the host file writable"
    # Two searches at once: the FOR saw every file while DIR searched too.
    for name in ALONGN~1.TEX BACK.BIN HELLO.TXT RANDOM.BIN; do
        expect_line host/out/EACH.TXT "c:\\$name"
    done
    # The redirection list: 5F03h, 5F02h, 5F04h.
    expect_line host/out/NETLIST.TXT 'redirect E: ok'
    expect_line host/out/NETLIST.TXT 'entry E: \\C:\SUB flags 80'
    expect_line host/out/NETLIST.TXT 'cancel E: ok'
    [ "$(tr -d '\r' <host/out/NETLIST.TXT | grep -c 'entry E:')" -eq 1 ] ||
        fail "E: is still listed after 5F04h"
    ;;
read-only)
    mkdir -p host/ro
    echo "read me" >host/ro/file.txt
    boot ' C:\ro R' 'VSHARE: drive C: is the host directory "C:\RO"' '' <<'BATCH'
@echo off
type c:\file.txt
copy a:\config.sys c:\new.txt
del c:\file.txt
ren c:\file.txt other.txt
md c:\dir
a:\attr +r c:\file.txt
copy a:\config.sys d:\ro\copied.txt > nul
echo ALL DONE
BATCH
    # Reads work; every change is refused with access denied (05h), which
    # the shell reports in its own words.
    expect_screen 'read me'
    expect_screen "Unable to open file 'c:\new.txt'"
    expect_screen 'C:\FILE.TXT: Permission denied'
    expect_screen 'rename: Permission denied'
    expect_screen "MKDIR failed for 'c:\dir'."
    expect_screen 'error 05'
    [ "$(ls host/ro | sort | tr '\n' ' ')" = "COPIED.TXT file.txt " ] ||
        fail "the read-only drive changed: $(ls host/ro)"
    [ -w host/ro/file.txt ] || fail "the read-only drive changed an attribute"
    grep -q 'read me' host/ro/file.txt || fail "file.txt changed"
    ;;
tools-disk)
    # The tools disk boots to its welcome text, and its programs run under
    # FreeDOS from drive B: (SHUTDOWN ends the run as a guest shutdown).
    tools=$guest
    cp "$tools" tools.img
    chmod u+w tools.img
    for name in VSHARE.SYS MOUSE.COM SERIAL.COM BEEP.COM SHUTDOWN.COM README.TXT; do
        mdir -b -i tools.img ::"$name" >/dev/null || fail "the tools disk has no $name"
    done
    status=0
    "$runner" --drive-a tools.img --drive-b "" --seconds 60 --screen-text \
        --until-text 'Press any key to restart.' >screen.txt 2>stats.txt || status=$?
    [ "$status" -eq 0 ] || fail "the tools disk did not show its welcome text"
    expect_screen 'Vemlo-PC tools disk'
    cp "$image" a.img
    chmod u+w a.img
    status=0
    "$runner" --drive-a a.img --drive-b tools.img --seconds 60 --screen-text --stats \
        --type '{wait-text:A:\>}b:\mouse{Enter}{wait-text:mouse driver}b:\beep{Enter}b:\serial{Enter}{wait-text:Guest COM2}b:\serial 3 1{Enter}{wait-text:Usage}b:\shutdown{Enter}' \
        >screen.txt 2>stats.txt || status=$?
    [ "$status" -eq 0 ] || fail "SHUTDOWN did not end the run (status $status)"
    grep -q '^host seconds' stats.txt || fail "no statistics"
    # The driver has the left button only, and says so in the singular.
    grep -q 'Vemlo-PC mouse driver installed, 1 button *$' screen.txt ||
        fail "MOUSE did not report its one button"
    expect_screen 'Host serial ports:'
    expect_screen 'Guest COM1: '
    expect_screen 'Usage: SERIAL [guest-port host-port]'
    cmp -s "$guest" tools.img || fail "running the tools changed the tools disk"
    ;;
*)
    fail "unknown command $command"
    ;;
esac
echo "passed: $command"
