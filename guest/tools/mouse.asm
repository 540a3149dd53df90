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
        add     bl, '0'                 ; the native driver has one button
        mov     [buttons], bl
        PRINT   installed
        cmp     byte [buttons], '1'
        je      .end
        PRINT   plural
.end:   PRINT   newline
        EXIT    0
.absent:
        PRINT   absent
        EXIT    1

installed:      db      'Vemlo-PC mouse driver installed, '
buttons:        db      '0 button$'
plural:         db      's$'
newline:        db      13, 10, '$'
absent:         db      'The Vemlo-PC mouse driver does not answer', 13, 10, '$'
