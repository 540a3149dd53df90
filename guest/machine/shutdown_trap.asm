; Trap FFh shuts the machine down.
%include "testlib.inc"
        START
        db 0F1h, 91h, 14h, 0FFh
        mov al, 1
        out EXIT_PORT, al
        jmp $
