; The tools disk's boot sector: the disk holds no system, so it says what it
; is and restarts from the next drive when a key is pressed. The format
; leaves the BIOS parameter block (bytes 3-61) to the image builder.
        cpu     186
        org     7C00h

        jmp     short start
        nop
        times   62 - ($ - $$) db 0

start:
        cli
        xor     ax, ax
        mov     ds, ax
        mov     ss, ax
        mov     sp, 7C00h
        sti
        mov     si, welcome
.next:
        lodsb
        or      al, al
        jz      .wait
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        jmp     .next
.wait:
        xor     ax, ax
        int     16h
        int     19h

welcome:
        db      13, 10, 'Vemlo-PC tools disk', 13, 10, 13, 10
        db      'This disk holds the Vemlo-PC guest utilities and no system.', 13, 10
        db      'Boot DOS from another disk, then see A:\README.TXT (or B:).', 13, 10, 13, 10
        db      'Press any key to restart.', 13, 10, 0

        times   510 - ($ - $$) db 0
        dw      0AA55h
