; A boot sector that only says where it was started from: "Booted from drive
; NN" (DL in hexadecimal) through INT 10h, then it waits with interrupts on.
        bits 16
        org 7C00h
        xor ax, ax
        mov ds, ax
        mov bl, dl
        mov si, text
print:
        lodsb
        or al, al
        jz number
        call putc
        jmp print
number:
        mov al, bl
        shr al, 4
        call hexdigit
        mov al, bl
        and al, 0Fh
        call hexdigit
        sti
idle:
        hlt
        jmp idle
hexdigit:
        add al, '0'
        cmp al, '9'
        jbe putc
        add al, 'A' - '9' - 1
putc:
        mov ah, 0Eh
        xor bh, bh
        int 10h
        ret
text    db "Booted from drive ", 0
        times 510 - ($ - $$) db 0
        dw 0AA55h
