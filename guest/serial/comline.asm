; COMLINE.COM: what the serial copy test does to COM1 besides DOS's own
; COPY, as a user's line tool would.
;   COMLINE D   programs COM1 for 115200 / D baud (D = 1: 115200, 12: 9600),
;               8 data bits, no parity, one stop bit, DTR and RTS on
;   COMLINE Z   sends Ctrl+Z through INT 14h: the end of a file that
;               COPY COM1 FILE reads (DOS's own writes to a device stop
;               before a Ctrl+Z, so COPY cannot send it)
; Exits with 1 on a malformed line or when the BIOS reports a time-out.
        org 100h

COM1 equ 3F8h

start:
        mov si, 81h
.blank: lodsb
        cmp al, ' '
        je .blank
        or al, 20h
        cmp al, 'z'
        je eof
        dec si
        xor bx, bx                      ; the divisor so far
.digit: lodsb
        sub al, '0'
        cmp al, 9
        ja .end
        cbw
        xchg ax, bx
        mov cx, 10
        mul cx
        jc fail
        add ax, bx
        jc fail
        xchg ax, bx
        jmp .digit
.end:   test bx, bx
        jz fail
        mov dx, COM1 + 3
        mov al, 80h                     ; divisor latch
        out dx, al
        mov dx, COM1
        mov al, bl
        out dx, al
        inc dx
        mov al, bh
        out dx, al
        mov dx, COM1 + 3
        mov al, 03h
        out dx, al
        mov dx, COM1 + 4
        mov al, 03h                     ; DTR, RTS
        out dx, al
        jmp done

eof:    mov ax, 011Ah
        xor dx, dx
        int 14h
        test ah, 80h
        jnz fail
done:   mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h
