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

# expect_wrapped TEXT: the screen shows TEXT, which may run on to the next line.
# The screen text drops trailing blanks, so each row is padded back to the
# 80 columns it had: a space that fell in the last column is kept that way.
expect_wrapped() {
    awk '{ printf "%-80s", $0 }' screen.txt | grep -qF -- "$1" ||
        fail "the screen does not show \"$1\""
}

dos_text() {
    sed 's/$/\r/'
}

# The shared folder as "HostDrives"/"C"; a scenario may name another.
host_drive=$work/host

# boot DEVICE-ARGUMENTS MESSAGE KEYS [STAGE]: FreeDOS with DEVICE=A:\VSHARE.SYS
# ARGUMENTS shows the driver's MESSAGE while it starts, then runs A:\RUN.BAT
# (from standard input, ending by echoing "ALL DONE") and is typed KEYS; the
# screen text goes to screen.txt. With STAGE, the guest runs on its own while
# the function STAGE waits for C:\OUT\STAGE.TXT, changes the host folder and
# lets the guest go on by creating C:\GO.TXT (see wait_for_host).
boot() {
    local arguments=$1 message=$2 keys=$3 stage=${4:-}
    cp "$image" a.img
    chmod u+w a.img
    { mtype -i a.img ::CONFIG.SYS; echo "DEVICE=A:\\VSHARE.SYS$arguments"; } | tr -d '\r' |
        dos_text >config.sys
    # "WAIT FOR HOST" stands for the lines of wait_for_host, @WORK@ for the
    # work directory's host path, <XX> for the byte XX (hexadecimal).
    awk -v wait="$wait_for_host" '$0 == "WAIT FOR HOST" { print wait; next } { print }' |
        sed "s|@WORK@|$work|g" | perl -pe 's/<([0-9A-F]{2})>/chr(hex($1))/ge' | dos_text >run.bat
    # Without the CLS of the image's AUTOEXEC.BAT the driver's message stays
    # on the screen until the batch runs.
    printf '@echo off\r\n' >autoexec.bat
    mcopy -o -i a.img config.sys ::CONFIG.SYS
    mcopy -o -i a.img autoexec.bat ::AUTOEXEC.BAT
    mcopy -o -i a.img "$guest/VSHARE.SYS" "$guest/NETLIST.COM" "$guest/ATTR.COM" \
        "$guest/REDIR.COM" "$guest/GROW.COM" run.bat ::
    [ -f each.bat ] && mcopy -o -i a.img each.bat ::
    local status=0
    "$runner" --drive-a a.img --drive-b "" --set "HostDrives/C=$host_drive" --seconds 90 \
        --screen-text --stats --type "{wait-text:$message}{wait-text:A:\\>}run{Enter}$keys" --until-text 'ALL DONE' \
        >screen.txt 2>stats.txt &
    local runner_pid=$!
    # A check that fails while the guest waits must not leave it running.
    trap "kill $runner_pid 2>/dev/null || true" EXIT
    if [ -n "$stage" ]; then
        local waited=0
        until [ -e "$stage_dir/out/STAGE.TXT" ] || ! kill -0 "$runner_pid" 2>/dev/null; do
            sleep 0.2
        done
        [ -e "$stage_dir/out/STAGE.TXT" ] || { wait "$runner_pid" || true; fail "the guest never reached its stage"; }
        sleep 0.5 # the guest closes the file it wrote before
        "$stage"
        rm "$stage_dir/out/STAGE.TXT"
        touch "$stage_dir/GO.TXT"
    fi
    wait "$runner_pid" || status=$?
    trap - EXIT
    [ "$status" -eq 0 ] || fail "vemlo-run ended with status $status"
    expect_screen 'ALL DONE'
}
# The folder of C:\OUT\STAGE.TXT and C:\GO.TXT on the host.
stage_dir=$work/host

# The batch lines that let the host change the folder (boot's STAGE).
wait_for_host='echo stage > c:\out\stage.txt
:wait
if not exist c:\go.txt goto wait'

# aliases LISTING: "ALIAS SIZE" for each long name of a DIR listing (sizes
# below 1000, extension TXT).
aliases() {
    tr -d '\r' <"$1" | awk '$1 ~ /~/ && $2 == "TXT" { print $1 "." $2, $3 }'
}

# alias_of LISTING SIZE: the alias DIR showed for the file of that size.
alias_of() {
    aliases "$1" | awk -v size="$2" '$2 == size { print $1 }'
}

# Listing and checksums of everything below the folders given.
snapshot() {
    find "$@" -printf '%p %y %s %m\n' | sort
    find "$@" -type f -print0 | sort -z | xargs -0 -r sha256sum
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
type c:\al6bca~1.tex > c:\out\typed.txt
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
    expect_line host/out/ROOT.TXT 'AL6BCA~1 TEX            12'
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
    for name in AL6BCA~1.TEX BACK.BIN HELLO.TXT RANDOM.BIN; do
        expect_line host/out/EACH.TXT "c:\\$name"
    done
    # The redirection list: 5F03h, 5F02h, 5F04h.
    expect_line host/out/NETLIST.TXT 'redirect E: ok'
    expect_line host/out/NETLIST.TXT 'entry E: \\C:\SUB flags 80'
    expect_line host/out/NETLIST.TXT 'cancel E: ok'
    [ "$(tr -d '\r' <host/out/NETLIST.TXT | grep -c 'entry E:')" -eq 1 ] ||
        fail "E: is still listed after 5F04h"
    # No other redirector was there before the driver: the list ends with 12h.
    [ "$(tr -d '\r' <host/out/NETLIST.TXT | grep -c 'end of list 12')" -eq 2 ] ||
        fail "the list did not end with error 12h"
    ;;
read-only)
    mkdir -p host/ro/sub host/out
    echo "read me" >host/ro/file.txt
    echo "below" >host/ro/sub/below.txt
    before=$(snapshot host/ro)
    boot ' C:\ro R' 'VSHARE: drive C: is the host directory "C:\RO"' '' <<'BATCH'
@echo off
type c:\file.txt
copy a:\config.sys c:\new.txt
del c:\file.txt
ren c:\file.txt other.txt
md c:\dir
a:\attr +r c:\file.txt
dir c:\ > d:\out\rodir.txt
echo through D:
copy a:\config.sys d:\ro\copied.txt
del d:\ro\file.txt
del d:\ro\sub\below.txt
ren d:\ro\file.txt other.txt
md d:\ro\dir
rd d:\ro\sub
a:\attr +r d:\ro\file.txt
echo ALL DONE
BATCH
    # Reads work; every change is refused with access denied (05h), which
    # the shell reports in its own words, through C: and through the host's
    # C:\ at D: alike.
    expect_screen 'read me'
    expect_screen "Unable to open file 'c:\new.txt'"
    expect_screen 'C:\FILE.TXT: Permission denied'
    expect_screen 'rename: Permission denied'
    expect_screen "MKDIR failed for 'c:\dir'."
    expect_screen 'error 05'
    expect_screen "Unable to open file 'd:\ro\copied.txt'"
    expect_screen 'D:\RO\FILE.TXT: Permission denied'
    expect_screen 'D:\RO\SUB\BELOW.TXT: Permission denied'
    expect_screen "MKDIR failed for 'd:\ro\dir'."
    expect_screen "RMDIR failed for 'd:\ro\sub'."
    [ "$(tr -d '\r' <screen.txt | grep -c 'error 05')" -eq 2 ] || fail "ATTR +R was not refused twice"
    [ "$(snapshot host/ro)" = "$before" ] || fail "the read-only folder changed: $(ls -lR host/ro)"
    # A drive that cannot be written has no free space.
    expect_line host/out/RODIR.TXT ' 0 bytes free'
    ;;
aliases)
    # Three long names; the guest deletes the first two by the aliases DIR
    # showed, then renames the third.
    mkdir -p host/out
    printf 1 >"host/Long File Name 1.txt"
    printf 22 >"host/Long File Name 2.txt"
    printf 333 >"host/Long File Name 3.txt"
    step() {
        local listing=host/out/DIR.TXT
        {
            echo "del c:\\$(alias_of $listing 1)"
            echo "del c:\\$(alias_of $listing 2)"
            echo "ren c:\\$(alias_of $listing 3) three.txt"
        } | dos_text >host/STEP.BAT
        cp host/STEP.BAT step.bat
    }
    boot '' 'VSHARE: drive C: is the host directory "C:\"' '' step <<'BATCH'
@echo off
dir c:\ > c:\out\dir.txt
WAIT FOR HOST
call c:\step.bat
echo ALL DONE
BATCH
    [ "$(aliases host/out/DIR.TXT | wc -l)" -eq 3 ] || fail "DIR did not show three aliases"
    [ ! -e "host/Long File Name 1.txt" ] || fail "file 1 survived"
    [ ! -e "host/Long File Name 2.txt" ] || fail "file 2 survived"
    [ ! -e "host/Long File Name 3.txt" ] || fail "file 3 was deleted or not renamed"
    [ "$(cat host/THREE.TXT)" = 333 ] || fail "THREE.TXT is not file 3"
    ;;
many-aliases)
    # 50 long names, made in random order; while the guest runs, the host
    # removes 25 of them and adds 25 others in random order, then the guest
    # copies and deletes by the aliases it saw at first, in random order.
    mkdir -p host/out
    long_name() { echo "host/Long File Name $1.txt"; }
    for i in $(shuf -i 1-50); do
        head -c $((100 + i)) /dev/urandom >"$(long_name "$i")"
    done
    step() {
        local listing=host/out/D1.TXT
        [ "$(aliases $listing | wc -l)" -eq 50 ] || fail "DIR did not show 50 aliases"
        shuf -i 1-50 | head -25 | sort -n >removed.txt
        {
            sed 's/^/remove /' removed.txt
            seq 51 75 | sed 's/^/add /'
        } | shuf | while read -r change i; do
            if [ "$change" = remove ]; then rm "$(long_name "$i")"; else
                head -c $((100 + i)) /dev/urandom >"$(long_name "$i")"
            fi
        done
        seq 1 50 | grep -vxFf removed.txt | shuf >kept.txt
        head -10 kept.txt | sort -n >deleted.txt
        : >copied.txt
        while read -r i; do
            local alias
            alias=$(alias_of $listing $((100 + i)))
            if grep -qx "$i" deleted.txt; then echo "del c:\\$alias"; else
                echo "copy c:\\$alias c:\\out\\$alias > nul"
                echo "$i $alias" >>copied.txt
            fi
        done <kept.txt | dos_text >host/STEP.BAT
        for i in $(cat deleted.txt); do cp "$(long_name "$i")" "deleted-$i.bin"; done
    }
    boot '' 'VSHARE: drive C: is the host directory "C:\"' '' step <<'BATCH'
@echo off
dir c:\ > c:\out\d1.txt
WAIT FOR HOST
call c:\step.bat
dir c:\ > c:\out\d2.txt
echo ALL DONE
BATCH
    # Each alias named the file it named before the changes.
    [ "$(wc -l <copied.txt)" -eq 15 ] || fail "not 15 files to copy"
    while read -r i alias; do
        cmp "$(long_name "$i")" "host/out/$alias" || fail "$alias is not long name $i"
        [ "$(alias_of host/out/D2.TXT $((100 + i)))" = "$alias" ] ||
            fail "long name $i is no longer listed as $alias"
    done <copied.txt
    for i in $(seq 1 75); do
        if grep -qx "$i" removed.txt deleted.txt; then
            [ ! -e "$(long_name "$i")" ] || fail "long name $i is still there"
        else
            [ -e "$(long_name "$i")" ] || fail "long name $i was deleted"
        fi
    done
    [ "$(aliases host/out/D2.TXT | wc -l)" -eq 40 ] || fail "DIR did not show 40 aliases at the end"
    [ "$(aliases host/out/D2.TXT | awk '{ print $1 }' | sort -u | wc -l)" -eq 40 ] ||
        fail "two files share an alias"
    ;;
confine)
    # Network names that lie outside the shared folders, or would give write
    # access to a read-only one, are refused and change nothing.
    mkdir -p host/ro host/out outside
    echo "read me" >host/ro/file.txt
    echo "secret" >outside/secret.txt
    ln -s "$work/outside" host/link-out
    before=$(snapshot host outside)
    boot ' C:\ro R' 'VSHARE: drive C: is the host directory "C:\RO"' '' <<'BATCH'
@echo off
a:\redir e: \\/tmp >> d:\out\redir.txt
a:\redir e: \\/ >> d:\out\redir.txt
a:\redir e: \\@WORK@/outside >> d:\out\redir.txt
a:\redir e: \\..\.. >> d:\out\redir.txt
a:\redir e: \\C:\..\.. >> d:\out\redir.txt
a:\redir e: \\C:\link-out >> d:\out\redir.txt
a:\redir e: \\Q:\ >> d:\out\redir.txt
a:\redir e: \\C:\ro >> d:\out\redir.txt
a:\redir e: \\C:\ro r >> d:\out\redir.txt
copy a:\config.sys e:\copied.txt
del e:\file.txt
echo ALL DONE
BATCH
    tr -d '\r' <host/out/REDIR.TXT >redir.txt
    expected="redirect e: error 03
redirect e: error 03
redirect e: error 03
redirect e: error 03
redirect e: error 03
redirect e: error 03
redirect e: error 03
redirect e: error 05
redirect e: ok
current e:
first FILE.TXT"
    [ "$(cat redir.txt)" = "$expected" ] || fail "redirections: $(cat redir.txt)"
    expect_screen "Unable to open file 'e:\copied.txt'"
    expect_screen 'E:\FILE.TXT: Permission denied'
    rm host/out/REDIR.TXT
    [ "$(snapshot host outside)" = "$before" ] || fail "a shared or outside folder changed"

    # The same from the driver's DEVICE line: the host's C:\ takes the letter.
    boot " $work/outside" 'VSHARE: drive C: is the host directory "C:\"' '' <<'BATCH'
@echo off
echo ALL DONE
BATCH
    # DOS gives the driver its line in capitals.
    expect_wrapped "VSHARE: \"${work^^}/OUTSIDE\" refused: not in a HostDrives folder"
    [ "$(snapshot host outside)" = "$before" ] || fail "a shared or outside folder changed"
    ;;
drives)
    # C: is host/one, D: the host's C:\. A search on D: leaves the FOR over C:
    # running; so does a program that ends; E: redirected by 5F03h works at once.
    mkdir -p host/one host/sub host/out
    for name in a b c d e; do echo "$name" >"host/one/$name.txt"; done
    echo "in sub" >host/sub/insub.txt
    printf 'echo %%1 >> d:\\out\\each.txt\r\ndir d:\\ > nul\r\n' >each.bat
    boot ' C:\one' 'VSHARE: drive C: is the host directory "C:\ONE"' '' <<'BATCH'
@echo off
for %%f in (c:\*.*) do call a:\each.bat %%f
for %%f in (c:\*.*) do a:\attr %%f >> d:\out\attr.txt
a:\redir e: \\C:\sub > d:\out\redir.txt
e:
dir >> d:\out\redir.txt
a:
echo ALL DONE
BATCH
    [ "$(tr -d '\r' <host/out/EACH.TXT | wc -l)" -eq 5 ] || fail "the FOR saw $(cat host/out/EACH.TXT)"
    [ "$(tr -d '\r' <host/out/ATTR.TXT | grep -c 'attributes')" -eq 5 ] ||
        fail "the FOR with a program saw $(cat host/out/ATTR.TXT)"
    # The program that redirected E: finds its files at once.
    expect_line host/out/REDIR.TXT 'redirect e: ok'
    expect_line host/out/REDIR.TXT 'current e:'
    expect_line host/out/REDIR.TXT 'first INSUB.TXT'
    expect_line host/out/REDIR.TXT 'INSUB    TXT             7'
    ;;
grow)
    # The host rewrites a file that the guest holds open; the guest's append
    # lands after the new end.
    mkdir -p host/out
    printf 'twenty-seven bytes of text\n' >host/grow.txt
    grown='forty-three bytes: the host rewrote this.\r\n'
    step() { printf "$grown" >host/grow.txt; }
    boot '' 'VSHARE: drive C: is the host directory "C:\"' '' step <<'BATCH'
@echo off
a:\grow c:\grow.txt > c:\out\grow.txt
echo ALL DONE
BATCH
    expect_line host/out/GROW.TXT 'forty-three bytes: the host rewrote this.'
    expect_line host/out/GROW.TXT 'end 002B'
    [ "$(cat host/grow.txt)" = "$(printf "${grown}appended")" ] ||
        fail "the append overwrote the host's text: $(cat host/grow.txt)"
    ;;
code-page)
    # Names with the PC character set's letters: DOS's are stored in UTF-8,
    # the host's shown in the PC set, both under the same name each way.
    mkdir -p host/out
    echo "aerger" >"host/ärger.txt"
    echo "elan" >"host/Élan.txt"
    boot '' 'VSHARE: drive C: is the host directory "C:\"' '' <<'BATCH'
@echo off
echo made by dos > c:\<8E>pfel.txt
echo small > c:\<84>hnlich.txt
type c:\<84>rger.txt > c:\out\aerger.txt
type c:\<90>lan.txt > c:\out\elan.txt
type c:\<8E>PFEL.TXT > c:\out\apfel.txt
dir c:\ > c:\out\dir.txt
echo ALL DONE
BATCH
    grep -q "made by dos" "host/ÄPFEL.TXT" || fail "no ÄPFEL.TXT on the host: $(ls host)"
    grep -q "small" "host/ÄHNLICH.TXT" || fail "no ÄHNLICH.TXT on the host: $(ls host)"
    grep -q "aerger" host/out/AERGER.TXT || fail "ärger.txt was not read"
    grep -q "elan" host/out/ELAN.TXT || fail "Élan.txt was not read"
    grep -q "made by dos" host/out/APFEL.TXT || fail "ÄPFEL.TXT was not read back"
    for name in "$(printf '\216')PFEL    TXT" "$(printf '\216')RGER    TXT" "$(printf '\220')LAN     TXT" \
        "$(printf '\216')HNLICH  TXT"; do
        LC_ALL=C expect_line host/out/DIR.TXT "$name"
    done
    ;;
bad-host)
    # A HostDrives folder that is a file, or missing, is named in the driver's
    # message, and the driver does not load.
    echo "not a folder" >afile
    for host_drive in "$work/afile" "$work/missing"; do
        boot '' 'not loaded' '' <<'BATCH'
@echo off
echo ALL DONE
BATCH
        expect_wrapped "VSHARE: \"C:\\\" is not a folder: HostDrives C is $host_drive"
        expect_screen 'VSHARE: no host directory attached, not loaded'
    done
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
