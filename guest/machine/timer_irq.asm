; The timer drives IRQ 0 through the BIOS while the guest sits in HLT: the
; user hook INT 1Ch runs at each tick, and over 18 of them the tick count at
; 40:6Ch (kept from the host clock) advances by about as much, so an idle
; guest's timer keeps the clock's rate.
%include "testlib.inc"
        START
        SET_VECTOR 1Ch, tick
        push ds
        mov ax, 40h
        mov ds, ax
        mov bx, [6Ch]           ; ticks at the start
        pop ds
        sti
.idle:  hlt
        cmp word [count], 18
        jb .idle
        cli
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        sub ax, bx
        cmp ax, 15              ; about one tick per INT 1Ch
        FAIL_IF b, 1
        cmp ax, 21
        FAIL_IF a, 2
        PASS

tick:   inc word [cs:count]
        iret

count:  dw 0
