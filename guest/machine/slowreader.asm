; A guest that takes its keys slowly: it reads the 36 characters of TEXT
; through INT 16h AH = 0, one per timer tick, and fails with the position
; (1-36) of the first key that is not the one typed there. Typed faster than
; it reads, the keys must wait for room in the BIOS buffer, not be dropped.
%include "testlib.inc"

        START
        sti
        mov si, text
.key:   mov ax, 40h                     ; wait for the next timer tick
        mov es, ax
        mov bx, [es:6Ch]
.tick:  hlt
        cmp bx, [es:6Ch]
        je .tick
        xor ah, ah
        int 16h
        cmp al, [si]
        jne .wrong
        inc si
        cmp byte [si], 0
        jne .key
        PASS
.wrong: mov ax, si
        sub ax, text - 1
        out EXIT_PORT, al
        jmp $

text:   db "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0
