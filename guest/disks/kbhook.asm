; KBHOOK.COM: hooks INT 15h AH=4Fh as games do to empty the key buffer
; through DS (mov ax,[1Ch]; mov [1Ah],ax), waits for a key inside DOS, then
; unhooks, shows the DS its hook saw and returns to the shell. With any DS
; but 0040h the hook's writes land in whatever the interrupted code uses.
        org 100h
        mov ax, 3515h
        int 21h
        mov [old15], bx
        mov [old15+2], es
        mov dx, hook
        mov ax, 2515h
        int 21h
        mov dx, ready
        mov ah, 09h
        int 21h
        mov ah, 08h             ; wait for a key inside DOS
        int 21h
        push ds
        lds dx, [old15]
        mov ax, 2515h
        int 21h
        pop ds
        mov ax, [seen]
        mov di, digits
        mov cx, 4
.hex:   rol ax, 4
        mov bx, ax
        and bx, 0Fh
        mov bl, [hexdigits+bx]
        mov [di], bl
        inc di
        loop .hex
        mov dx, report
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h

; At a key press, before its key is stored, the keys still waiting go.
hook:   cmp ah, 4Fh
        jne .chain
        test al, 80h
        jnz .chain
        mov [cs:seen], ds
        push ax
        mov ax, [1Ch]
        mov [1Ah], ax
        pop ax
.chain: jmp far [cs:old15]

old15:  dd 0
seen:   dw 0
ready:  db "Hook ready", 13, 10, "$"
report: db "Hook saw DS="
digits: db "????", 13, 10, "$"
hexdigits: db "0123456789ABCDEF"
