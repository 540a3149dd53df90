; Writes 42 to the runner's exit port: the run ends with status 42.
%include "testlib.inc"
        START
        mov al, 42
        out EXIT_PORT, al
        jmp $
