; SHUTDOWN.COM: ends the emulator as its menu command does.
%include "tools.inc"
        org     100h
        TRAP    0FFh
        ; The emulator stops at its next step; until then nothing more runs.
.wait:
        hlt
        jmp     .wait
