; The speed limit holds whatever the guest does: run under vemlo-run --speed
; 330 (330 000 instructions a second), the guest counts the work it gets done
; in TICKS BIOS ticks and fails (1) when that is more than 15 % over the
; limit's share. Work is instructions, and each repetition of a repeated
; string instruction counts as one. With SERIAL defined the loop writes the
; serial data port every 56 instructions (which keeps serial work pending in
; the run loop); with REP defined it is a REP MOVSW of 64 KB.
; Too slow is never a failure: a busy host may hold the guest back.
%include "testlib.inc"

TICKS equ 36
LIMIT equ 330000
%ifdef SERIAL
WORK equ 56                     ; instructions of one pass of .outer
%else
WORK equ 32768 + 11
%endif
; The passes allowed in TICKS ticks of 65536 / 1 193 180 s.
ALLOWED equ LIMIT * TICKS * 65536 / 1193180 * 115 / 100 / WORK

        START
        mov ax, 40h
        mov es, ax
        sti
        mov bx, [es:6Ch]
.sync:  cmp bx, [es:6Ch]        ; start at a tick's edge
        je .sync
        mov bx, [es:6Ch]
        add bx, TICKS
        xor di, di              ; passes
%ifdef SERIAL
        mov dx, 3F8h
.outer: out dx, al
        mov cx, 50
.inner: loop .inner
        inc di
%else
        mov ax, 2000h
        mov ds, ax
        push es
.outer: mov ax, 3000h
        mov es, ax
        xor si, si
        mov cx, 8000h
        xor di, di
        rep movsw
        pop es
        inc word [cs:passes]
        push es
%endif
        mov ax, [es:6Ch]
        sub ax, bx
        js .outer
%ifdef REP
        pop es
        mov di, [cs:passes]
%endif
        cmp di, ALLOWED
        FAIL_IF a, 1
        PASS

passes: dw 0
