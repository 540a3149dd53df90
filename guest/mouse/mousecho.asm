; MOUSECHO.COM: takes the mouse over with trap F2h and installs a handler
; for moves, presses and releases that keeps the last event where a test
; (or a debugger) can read it: 0000:04F0 holds "ME", then the number of
; events, then AX, BX, CX and DX of the last one. "MOUSECHO 6" sets video
; mode 6 first (any digit 0-6 names a mode). Esc removes the handler,
; restores mode 3 and ends.
        cpu 186
        org 100h

RECORD equ 04F0h

        mov si, 81h                     ; the command tail
.skip:  lodsb
        cmp al, ' '
        je .skip
        cmp al, '0'
        jb .taken
        cmp al, '6'
        ja .taken
        sub al, '0'
        xor ah, ah
        int 10h
.taken:
        db 0F1h, 91h, 14h, 0F2h         ; trap F2h: IRQ 5 events on
        mov ax, 000Ch                   ; moves, presses and releases
        mov cx, 0007h
        mov dx, handler                 ; ES = CS in a .COM program
        int 33h
        push ds
        xor ax, ax
        mov ds, ax
        mov word [RECORD + 2], 0
        mov word [RECORD], 'ME'
        pop ds
        mov dx, hint
        mov ah, 09h
        int 21h
.wait:  hlt
        mov ah, 01h
        int 16h
        jz .wait
        xor ah, ah
        int 16h
        cmp al, 27
        jne .wait
        mov ax, 000Ch                   ; no handler once this program is gone
        xor cx, cx
        xor dx, dx
        mov es, dx
        int 33h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

handler:
        push ds
        push si
        xor si, si
        mov ds, si
        inc word [RECORD + 2]
        mov [RECORD + 4], ax
        mov [RECORD + 6], bx
        mov [RECORD + 8], cx
        mov [RECORD + 10], dx
        pop si
        pop ds
        retf

hint:   db "Mouse events go to 0000:04F0. Esc ends.", 13, 10, "$"
