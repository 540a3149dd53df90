; Without trap F2h the driver answers INT 33h and counts a click, but no
; IRQ 5 reaches the installed handler.
%include "../machine/testlib.inc"

        START
        sti
        xor ax, ax
        int 33h
        cmp ax, 0FFFFh
        FAIL_IF ne, 1
        cmp bx, 1
        FAIL_IF ne, 2
        mov ax, 000Ch
        mov cx, 0006h
        mov dx, handler
        int 33h
        mov si, ready
        call print
        call start_timeout
.released:                              ; the runner clicks
        call check_timeout
        hlt
        mov ax, 0006h
        int 33h
        test ax, ax
        jz .released
        mov ax, 0005h
        int 33h
        cmp ax, 1                       ; the press was counted too
        FAIL_IF ne, 3
        mov cx, 3                       ; give a stray IRQ 5 time to arrive
.settle:
        call wait_tick
        loop .settle
        cmp word [calls], 0
        FAIL_IF ne, 4
        PASS

handler:
        inc word [cs:calls]
        retf

%include "mouselib.inc"

ready:  db "READY ", 0
calls:  dw 0
started: dw 0
