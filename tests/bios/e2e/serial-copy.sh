#!/usr/bin/env bash
# Two machines linked by a pair of pseudo-terminals (socat), each running
# FreeDOS: COPY COM1 RX.TXT on one, COPY SEND.TXT COM1 on the other, one way
# and then the other, every byte compared. COMLINE.COM sets both lines to
# 19200 baud and sends the Ctrl+Z that ends the receiving COPY (DOS itself
# writes none to a device). The line paces the sender: its whole run lasts
# at least the file's time on the line (10 bits a byte).
#   serial-copy.sh RUNNER WORKDIR IMAGE COMLINE.COM
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../e2e/checks.sh"

runner=$1 work=$2 image=$3 comline=$4
enter_fresh_workdir "$work"

socat pty,raw,echo=0,link="$work/line-a" pty,raw,echo=0,link="$work/line-b" 2>socat.txt &
socat_pid=$!
trap 'kill $socat_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e line-a ] && [ -e line-b ] && break
    sleep 0.05
done
[ -e line-a ] && [ -e line-b ] || fail "socat made no pseudo-terminals"

# Text files of CR LF lines, different each way.
make_text() {
    local seed=$1 lines=$2
    awk -v seed="$seed" -v lines="$lines" 'BEGIN {
        srand(seed)
        for (i = 0; i < lines; i++) {
            line = sprintf("%04d ", i)
            for (j = 0; j < 40; j++) line = line sprintf("%c", 33 + int(rand() * 94))
            printf "%s\r\n", line
        }
    }'
}
make_text 1 80 >a-to-b.txt
make_text 2 60 >b-to-a.txt
for machine in a b; do
    cp "$image" "$machine.img"
    chmod u+w "$machine.img"
    mcopy -i "$machine.img" "$comline" ::COMLINE.COM
done
mcopy -i a.img a-to-b.txt ::SEND.TXT
mcopy -i b.img b-to-a.txt ::SEND.TXT

# transfer FROM TO: TO receives into RX.TXT what FROM sends of its SEND.TXT.
transfer() {
    local from=$1 to=$2 status=0
    rm -f "ready-$to.txt"
    "$runner" --drive-a "$to.img" --drive-b "" --com1 "$work/line-$to" --seconds 60 \
        --screen-text --type '{wait-text:A:\>}comline 6{wait-text:A:\>comline 6}{Enter}{wait-new-text:A:\>}copy com1 rx.txt{wait-text:A:\>copy com1 rx.txt}{Enter}{wait-text:com1 => rx.txt}{text:ready-'"$to"'.txt}{wait-new-text:A:\>}' \
        --exit-after-type >"screen-$to.txt" 2>"runner-$to.txt" &
    local receiver=$!
    for _ in $(seq 600); do
        [ -e "ready-$to.txt" ] && break
        kill -0 $receiver 2>/dev/null || break
        sleep 0.1
    done
    [ -e "ready-$to.txt" ] || { wait $receiver || true; cp "screen-$to.txt" screen.txt; fail "$to did not start receiving"; }
    local start end
    start=$(date +%s.%N)
    "$runner" --drive-a "$from.img" --drive-b "" --com1 "$work/line-$from" --seconds 60 \
        --screen-text --type '{wait-text:A:\>}comline 6{wait-text:A:\>comline 6}{Enter}{wait-new-text:A:\>}copy send.txt com1{wait-text:A:\>copy send.txt com1}{Enter}{wait-new-text:A:\>}comline z{wait-text:A:\>comline z}{Enter}{wait-new-text:A:\>}' \
        --exit-after-type >"screen-$from.txt" 2>"runner-$from.txt" || status=$?
    end=$(date +%s.%N)
    cp "screen-$from.txt" screen.txt
    [ "$status" -eq 0 ] || fail "the sender $from ended with status $status"
    grep -q "Unable to write" screen.txt && fail "$from could not write to COM1"
    status=0
    wait $receiver || status=$?
    cp "screen-$to.txt" screen.txt
    [ "$status" -eq 0 ] || fail "the receiver $to ended with status $status"
    mcopy -n -i "$to.img" ::RX.TXT "received-by-$to.txt"
    cmp "$from-to-$to.txt" "received-by-$to.txt" || fail "what $to received is not what $from sent"
    local bytes
    bytes=$(stat -c %s "$from-to-$to.txt")
    awk -v s="$start" -v e="$end" -v b="$bytes" 'BEGIN { exit !(e - s >= b * 10 / 19200) }' ||
        fail "$from sent $bytes bytes in less than their time at 19200 baud"
}
transfer a b
transfer b a
