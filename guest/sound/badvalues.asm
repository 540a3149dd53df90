; Channel 2 given what a careless program gives it, 200 ms each with the
; speaker on: the count 0 (65536), 1 and 2, mode changes in the middle of a
; tone (modes 0, 2, 4, 1 and 5, the last two retriggered by the gate), a
; control word with no count after it, a low-byte-only count and a BCD count;
; then 300 ms of 440 Hz, which must still play.
%include "../machine/testlib.inc"

%macro PROGRAM 2                ; control word, count (written as its access mode says)
        mov al, %1
        out 43h, al
%if (%1 & 30h) != 20h
        mov al, (%2) & 0FFh
        out 42h, al
%endif
%if (%1 & 30h) = 30h || (%1 & 30h) = 20h
        mov al, (%2) >> 8
        out 42h, al
%endif
        call step
%endmacro

        START
        call clock_start
        mov ax, 0
        call tone_on            ; 65536: 18.2 Hz
        call step
        PROGRAM 0B6h, 1
        PROGRAM 0B6h, 2
        PROGRAM 0B6h, 2712
        PROGRAM 0B0h, 2712      ; mode 0
        PROGRAM 0B4h, 2712      ; mode 2
        PROGRAM 0B8h, 2712      ; mode 4
        PROGRAM 0B2h, 2712      ; mode 1, triggered by the gate below
        call retrigger
        PROGRAM 0BAh, 2712      ; mode 5
        call retrigger
        mov al, 0B6h            ; a control word and no count
        out 43h, al
        call step
        PROGRAM 96h, 50h        ; low byte only: 80
        PROGRAM 0B7h, 0440h     ; BCD 440
        PROGRAM 0B6h, 2712
        mov ax, 300
        call wait_ms
        call speaker_off
        mov ax, 100
        call wait_ms
        PASS

step:   mov ax, 200
        jmp wait_ms

retrigger:
        in al, 61h
        and al, 0FEh
        out 61h, al
        or al, 1
        out 61h, al
        jmp step

%include "sound.inc"
