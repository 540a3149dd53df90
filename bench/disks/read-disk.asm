; Boot sector of the INT 13h read benchmark: reads the whole 1.44 MB disk it
; was booted from, one track (18 sectors) per call, PASSES times, then writes
; 0 to port F4h (1 when a read failed) and halts.
        bits 16
        org 7C00h
        xor ax, ax
        mov ss, ax
        mov sp, 7C00h
        mov ax, 1000h           ; the track buffer at 1000:0000
        mov es, ax
        mov si, PASSES
pass:
        xor di, di              ; cylinder
cylinder:
        xor dh, dh              ; head
track:
        mov ax, 0212h           ; read 18 sectors
        xor bx, bx
        mov cx, di
        xchg cl, ch             ; CH = cylinder, CL = sector 1
        mov cl, 1
        int 13h
        jc failed
        inc dh
        cmp dh, 2
        jb track
        inc di
        cmp di, 80
        jb cylinder
        dec si
        jnz pass
        xor al, al
        jmp finish
failed:
        mov al, 1
finish:
        out 0F4h, al
        cli
        hlt
        times 510 - ($ - $$) db 0
        dw 0AA55h
