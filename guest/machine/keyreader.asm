; Reads COUNT keys through INT 16h AH=0 and sends each key word to COM1 as
; four hexadecimal digits and a line end (vemlo-run --com1-stdout shows them),
; then shuts the machine down.
%include "testlib.inc"
COUNT equ 4
        START
        sti
        mov cx, COUNT
.key:   xor ah, ah
        int 16h
        mov bx, ax
        push cx
        mov cx, 4
.digit: rol bx, 4
        mov al, bl
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .send
        add al, 'A' - '9' - 1
.send:  mov dx, 3F8h
        out dx, al
        loop .digit
        mov al, 10
        out dx, al
        pop cx
        loop .key
        PASS
