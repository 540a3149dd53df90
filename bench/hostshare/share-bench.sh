#!/usr/bin/env bash
# Shared drive against floppy image, in guest time. FreeDOS copies a file to
# NUL from each (COPY commands of twenty sources each, run by FOR) and reads
# it with READALL.COM, PASSES times over; TICKS.COM reads the guest's clock
# (INT 1Ah) between the steps. That clock counts in whole host seconds, so
# every step runs for several seconds. Prints guest seconds and MB/s per pass.
#   share-bench.sh RUNNER FREEDOS-IMAGE VSHARE.SYS TICKS.COM READALL.COM WORKDIR
set -euo pipefail
runner=$1 image=$2 driver=$3 ticks=$4 readall=$5 work=$6
rm -rf "$work"
mkdir -p "$work/host"
cd "$work"

SHARED_BYTES=$((4 * 1024 * 1024))
# The largest floppy (2.88 MB) cannot hold 4 MB: it gets 2.5 MB.
FLOPPY_BYTES=$((2560 * 1024))
SOURCES=20
SHARED_PASSES=3000
FLOPPY_PASSES=200

head -c "$SHARED_BYTES" /dev/urandom >host/b
head -c "$FLOPPY_BYTES" /dev/urandom >floppy.bin
truncate -s $((2880 * 1024)) b.img
mformat -i b.img -f 2880 ::
mcopy -i b.img floppy.bin ::B

cp "$image" a.img
chmod u+w a.img
{ mtype -i a.img ::CONFIG.SYS | tr -d '\r'; echo 'DEVICE=A:\VSHARE.SYS'; } | sed 's/$/\r/' >config.sys

# "X:\b+X:\b+...": one COPY reads the file SOURCES times.
sources() {
    local list="" i
    for ((i = 0; i < SOURCES; ++i)); do list+="${list:++}$1:\\b"; done
    echo "$list"
}
# COPY lines for DRIVE reading its file PASSES times: FOR runs the COPY of
# SOURCES up to 50 times a line (the shell's lines have a limit).
copies() {
    local drive=$1 runs=$(($2 / SOURCES)) line ones i
    while ((runs > 0)); do
        line=$((runs < 50 ? runs : 50))
        ones=""
        for ((i = 0; i < line; ++i)); do ones+="${ones:+ }1"; done
        echo "for %%i in ($ones) do copy /b $(sources "$drive") nul > nul"
        runs=$((runs - line))
    done
}
sed 's/$/\r/' >bench.bat <<BATCH
@echo off
a:\\ticks
$(copies c "$SHARED_PASSES")
a:\\ticks
$(copies b "$FLOPPY_PASSES")
a:\\ticks
a:\\readall c:\\b $SHARED_PASSES
a:\\ticks
a:\\readall b:\\b $FLOPPY_PASSES
a:\\ticks
echo BENCH DONE
BATCH
mcopy -o -i a.img config.sys ::CONFIG.SYS
mcopy -o -i a.img "$driver" "$ticks" "$readall" bench.bat ::

"$runner" --drive-a a.img --drive-b b.img --set "HostDrives/C=$work/host" --seconds 900 \
    --screen-text --type '{wait-text:A:\>}bench{Enter}' --until-text 'BENCH DONE' >screen.txt
grep -q 'BENCH DONE' screen.txt || { cat screen.txt; echo "the benchmark did not finish" >&2; exit 1; }
mapfile -t marks < <(grep -o 'ticks [0-9]*' screen.txt | cut -d' ' -f2)
[ "${#marks[@]}" -eq 5 ] || { cat screen.txt; echo "expected five tick marks" >&2; exit 1; }

report() {
    local what=$1 bytes=$2 ticks=$3 passes=$4
    awk -v what="$what" -v bytes="$bytes" -v ticks="$ticks" -v passes="$passes" 'BEGIN {
        total = ticks / 18.2065
        each = total / passes
        printf "%-30s %5.2f MB x %4d  %6.2f guest s  %8.4f s per pass  %7.1f MB/s\n",
               what, bytes / 1048576, passes, total, each, (each > 0 ? bytes / 1048576 / each : 0)
    }'
}
report "COPY shared drive to NUL" "$SHARED_BYTES" $((marks[1] - marks[0])) "$SHARED_PASSES"
report "COPY floppy image to NUL" "$FLOPPY_BYTES" $((marks[2] - marks[1])) "$FLOPPY_PASSES"
report "READALL from the shared drive" "$SHARED_BYTES" $((marks[3] - marks[2])) "$SHARED_PASSES"
report "READALL from the floppy image" "$FLOPPY_BYTES" $((marks[4] - marks[3])) "$FLOPPY_PASSES"
