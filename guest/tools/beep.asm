; BEEP.COM: the host beeps.
%include "tools.inc"
        org     100h
        TRAP    0FEh
        EXIT    0
