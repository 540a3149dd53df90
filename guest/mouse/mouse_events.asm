; IRQ 5 events through an installed handler with mask 06h, once trap F2h
; has turned them on: a press reports AX = 3 (moved and pressed) and its
; release AX = 4, both at the position held to the 640 x 200 range; a second
; click on the same spot reports AX = 2 and AX = 4. The registers of the
; interrupted program survive the handler. The runner clicks when the screen
; asks for it (READY, GOT1 ...).
%include "../machine/testlib.inc"

        START
        sti
        db 0F1h, 91h, 14h, 0F2h         ; trap F2h: the mouse takes over
        push ds
        xor ax, ax
        mov ds, ax
        cmp word [33h*4+2], 0F000h
        pop ds
        FAIL_IF ne, 3
        mov ax, 000Ch                   ; handler for presses and releases
        mov cx, 0006h
        mov dx, handler
        int 33h
        mov si, ready
        call print
        mov bx, 1                       ; first call: moved and pressed
        call wait_call
        mov ax, 3
        mov cx, 1
        call expect
        mov si, got1
        call print
        mov bx, 2
        call wait_call
        mov ax, 4
        xor cx, cx
        call expect
        mov si, got2
        call print
        mov bx, 3                       ; the same spot again: pressed only
        call wait_call
        mov ax, 2
        mov cx, 1
        call expect
        mov si, got3
        call print
        mov bx, 4
        call wait_call
        mov ax, 4
        xor cx, cx
        call expect
        PASS

; Waits until BX handler calls have arrived, keeping sentinels in BP, SI
; and DI across the interrupts.
wait_call:
        call start_timeout
.again: call check_timeout
        mov bp, 1234h
        mov si, 5A5Ah
        mov di, 0A5A5h
        hlt
        cmp bp, 1234h
        FAIL_IF ne, 4
        cmp si, 5A5Ah
        FAIL_IF ne, 5
        cmp di, 0A5A5h
        FAIL_IF ne, 6
        cmp [calls], bx
        jb .again
        FAIL_IF a, 7                    ; more calls than events
        ret

; The last call had AX = events, BX = buttons (CX here); always at (640, 200).
expect:
        cmp [last_ax], ax
        FAIL_IF ne, 8
        cmp [last_bx], cx
        FAIL_IF ne, 9
        cmp word [last_cx], 640
        FAIL_IF ne, 10
        cmp word [last_dx], 200
        FAIL_IF ne, 11
        ret

; The event handler: far call with the event in AX..DX; clobbers what it likes.
handler:
        mov [cs:last_ax], ax
        mov [cs:last_bx], bx
        mov [cs:last_cx], cx
        mov [cs:last_dx], dx
        inc word [cs:calls]
        xor bp, bp
        xor si, si
        mov di, 0FFFFh
        retf

%include "mouselib.inc"

ready:  db "READY ", 0
got1:   db "GOT1 ", 0
got2:   db "GOT2 ", 0
got3:   db "GOT3 ", 0
calls:  dw 0
last_ax: dw 0
last_bx: dw 0
last_cx: dw 0
last_dx: dw 0
started: dw 0
