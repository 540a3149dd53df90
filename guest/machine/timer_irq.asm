; The timer drives IRQ 0 through the BIOS: the tick count at 40:6Ch advances
; and the user hook INT 1Ch runs at each tick while the guest sits in HLT.
%include "testlib.inc"
        START
        push ds
        xor ax, ax
        mov ds, ax
        mov word [1Ch*4], tick
        mov [1Ch*4+2], cs
        mov ax, 40h
        mov ds, ax
        mov bx, [6Ch]           ; ticks at the start
        pop ds
        sti
.idle:  hlt
        cmp word [count], 4
        jb .idle
        cli
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        sub ax, bx
        cmp ax, 3               ; about one tick per INT 1Ch
        FAIL_IF b, 1
        cmp ax, 8
        FAIL_IF a, 2
        PASS

tick:   inc word [cs:count]
        iret

count:  dw 0
