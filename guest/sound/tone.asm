; A tone on timer channel 2: divisor DIVISOR (default 2712, 440 Hz) for
; TONE_MS of guest time, then TAIL_MS with the speaker stopped. With
; GATE_ONLY defined only the gate (port 61h bit 0) stops it, bit 1 stays on.
; With HALT defined the tone lasts TONE_TICKS BIOS ticks and the guest halts
; in between, as a program waiting for its timer does.
%include "../machine/testlib.inc"

%ifndef DIVISOR
DIVISOR equ 2712
%endif
%ifndef TONE_MS
TONE_MS equ 1000
%endif
%ifndef TAIL_MS
TAIL_MS equ 500
%endif
%ifdef GATE_ONLY
STOP_MASK equ 0FEh
%else
STOP_MASK equ 0FCh
%endif

        START
        call clock_start
        mov ax, DIVISOR
        call tone_on
%ifdef HALT
        sti
        push ds
        mov ax, 40h
        mov ds, ax
        mov bx, [6Ch]
.halt:  hlt
        mov ax, [6Ch]
        sub ax, bx
        cmp ax, TONE_TICKS
        jb .halt
        pop ds
        cli
        call clock_start
%else
        mov ax, TONE_MS
        call wait_ms
%endif
        in al, 61h
        and al, STOP_MASK
        out 61h, al
        mov ax, TAIL_MS
        call wait_ms
        PASS

%include "sound.inc"
