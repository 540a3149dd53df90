; One-bit sound: the gate off (port 61h bit 0 clear, which holds channel 2's
; output high) and bit 1 toggled by the program, HIGH_COUNTS high and
; LOW_COUNTS low, CYCLES times; then TAIL_MS of silence.
%include "../machine/testlib.inc"

%ifndef HIGH_COUNTS
HIGH_COUNTS equ 597             ; with LOW_COUNTS: 1 kHz
%endif
%ifndef LOW_COUNTS
LOW_COUNTS equ 596
%endif
%ifndef CYCLES
CYCLES equ 500
%endif
TAIL_MS equ 300

        START
        call clock_start
        call speaker_off
        mov cx, CYCLES
.cycle: call toggle_bit1
        mov ax, HIGH_COUNTS
        xor dx, dx
        call wait_counts
        call toggle_bit1
        mov ax, LOW_COUNTS
        xor dx, dx
        call wait_counts
        loop .cycle
        mov ax, TAIL_MS
        call wait_ms
        PASS

%include "sound.inc"
