; MOUSE.COM: hands the mouse to the emulator's native driver. The driver
; itself lives in the BIOS (INT 33h); this takes it over and starts its
; events, then leaves nothing resident.
%include "tools.inc"
        org     100h
        TRAP    0F2h
        xor     ax, ax                  ; reset: AX = FFFFh, BX = buttons
        int     33h
        cmp     ax, 0FFFFh
        jne     .absent
        add     bl, '0'
        mov     [buttons], bl
        PRINT   installed
        EXIT    0
.absent:
        PRINT   absent
        EXIT    1

installed:      db      'Vemlo-PC mouse driver installed, '
buttons:        db      '2 buttons', 13, 10, '$'
absent:         db      'The Vemlo-PC mouse driver does not answer', 13, 10, '$'
