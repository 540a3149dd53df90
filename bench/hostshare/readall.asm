; READALL.COM name passes: reads the file from start to end in 32 KB pieces
; through INT 21h, the way COPY reads its source, passes times (1-65535)
; in one program.
        cpu     186
        org     100h

CHUNK   equ     8000h

        mov     si, 81h
.blank:
        cmp     byte [si], ' '
        jne     .name
        inc     si
        jmp     .blank
.name:
        mov     dx, si
.end:
        cmp     byte [si], ' '
        jbe     .terminate
        inc     si
        jmp     .end
.terminate:
        mov     al, [si]
        mov     byte [si], 0
        mov     [name], dx
        xor     bp, bp
        cmp     al, ' '
        jne     .counted
.count:
        inc     si
        mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .counted
        imul    bp, bp, 10
        xor     ah, ah
        add     bp, ax
        jmp     .count
.counted:
        or      bp, bp
        jz      .failed
.pass:
        mov     dx, [name]
        mov     ax, 3D00h
        int     21h
        jc      .failed
        mov     bx, ax
.read:
        mov     dx, buffer
        mov     cx, CHUNK
        mov     ah, 3Fh
        int     21h
        jc      .failed
        or      ax, ax
        jnz     .read
        mov     ah, 3Eh
        int     21h
        dec     bp
        jnz     .pass
        mov     ax, 4C00h
        int     21h
.failed:
        mov     dx, failed
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

name:   dw      0
failed: db      'READALL: cannot read the file (READALL name passes)', 13, 10, '$'
buffer:
