; MOUSEAT.COM: prints where the left button is pressed, as the mouse driver
; reports it ("AT x,y" in its 640 x 200 coordinates), one line per press,
; until a key is pressed. For the desktop tests under a real X server and
; for trying the pointer by hand.
        cpu 186
        org 100h

        db 0F1h, 91h, 14h, 0F2h         ; trap F2h: the host's pointer on
        xor ax, ax                      ; reset the driver
        int 33h
.poll:  mov ah, 01h                     ; a key ends it
        int 16h
        jnz .done
        mov ax, 0003h                   ; position and buttons
        int 33h
        test bx, 1
        jz .poll
        push dx
        mov dx, prefix
        mov ah, 09h
        int 21h
        mov ax, cx
        call decimal
        mov dl, ','
        mov ah, 02h
        int 21h
        pop ax
        call decimal
        mov dx, crlf
        mov ah, 09h
        int 21h
.held:  mov ax, 0003h                   ; one line per press
        int 33h
        test bx, 1
        jnz .held
        jmp .poll
.done:  xor ah, ah
        int 16h
        ret

; AX in decimal through INT 21h AH = 02h.
decimal:
        mov bx, 10
        xor cx, cx
.split: xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .split
.print: pop dx
        add dl, '0'
        mov ah, 02h
        int 21h
        loop .print
        ret

prefix  db 'AT $'
crlf    db 13, 10, '$'
