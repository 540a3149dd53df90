; TICKS.COM: prints "ticks N", N being the BIOS tick count since midnight
; (INT 1Ah AH = 00h, 18.2 a second), so that a batch file can time a command
; in guest time. The count is set from the host's whole second at every
; INT 1Ah, so it waits for the count to turn over first: every mark is then
; taken at the start of a second.
        cpu     186
        org     100h

        mov     ah, 00h
        int     1Ah
        mov     si, dx
.wait:
        sti
        hlt
        mov     ah, 00h
        int     1Ah
        cmp     dx, si
        je      .wait
        mov     [high], cx
        mov     [low], dx
        mov     di, digits_end
.digit:
        ; The 32-bit count divided by 10 in two 16-bit steps.
        xor     dx, dx
        mov     ax, [high]
        mov     bx, 10
        div     bx
        mov     [high], ax
        mov     ax, [low]
        div     bx
        mov     [low], ax
        add     dl, '0'
        dec     di
        mov     [di], dl
        mov     ax, [high]
        or      ax, [low]
        jnz     .digit
        mov     dx, label
        mov     ah, 09h
        int     21h
        mov     dx, di
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h

high:           dw      0
low:            dw      0
label:          db      'ticks $'
digits:         times 10 db 0
digits_end:     db      13, 10, '$'
