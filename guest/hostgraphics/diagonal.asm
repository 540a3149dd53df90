; Mode 6 with a black diagonal from (0, 0) to (639, 199), left on the screen
; for a few display ticks before the machine shuts down.
%include "../machine/testlib.inc"

        START
        sti
        mov ax, 0006h
        int 5Fh
        mov ax, 0901h
        int 5Fh
        mov ah, 08h
        xor cx, cx
        xor dx, dx
        int 5Fh
        mov ah, 06h
        mov cx, 639
        mov dx, 199
        int 5Fh
        mov cx, 5
.tick:  hlt                             ; the timer wakes it
        loop .tick
        PASS
