; EDITWAIT.COM: what a full-screen editor does while nobody types. It draws
; its screen, then polls INT 16h AH=11h for a key and INT 33h for the mouse,
; and rewrites the clock on its status line whenever the BIOS tick count
; passes another second. Any key ends it.
        cpu 186
        org 100h

        mov ax, 0B800h
        mov es, ax
        xor di, di
        mov ax, 1F20h           ; blank cells, white on blue
        mov cx, 80 * 25
        rep stosw
        xor ax, ax
        mov ds, ax              ; the BIOS data area through segment 0
        mov bx, [046Ch]
wait_key:
        mov ah, 11h
        int 16h
        jnz done
        mov ax, 0003h
        int 33h
        mov ax, [046Ch]
        sub ax, bx
        cmp ax, 18
        jb wait_key
        add bx, ax
        inc byte [es:24 * 160 + 150] ; the status line's "clock"
        jmp wait_key
done:   mov ah, 10h
        int 16h
        mov ax, 4C00h
        int 21h
