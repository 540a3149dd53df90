; Restarts the machine at once, every time it starts: the runner must still
; end the run at its limits.
        cpu 186
        org 0
        int 19h
        jmp $
