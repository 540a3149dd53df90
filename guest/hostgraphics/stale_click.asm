; A top-band click that no INT 16h AH = 0 took must not outlive the program
; that had the host graphics mode: the next one to start the mode waits for
; a key of its own. Each round takes the click's Space as an event loop that
; polls with AH = 1 does and empties the buffer, then starts the mode anew
; (after leaving it through INT 10h, then with the mode still set) and
; reads a key: the runner types x, then y, and the answer must be that key,
; not C800h.
%include "../machine/testlib.inc"

        START
        sti
        mov ax, 0006h
        int 5Fh
        mov si, ready
        call take_click
        mov ax, 0003h                   ; the adapter's mode set leaves the mode
        int 10h
        mov ax, 0006h
        int 5Fh
        mov si, again
        call print
        xor ah, ah
        int 16h
        cmp ax, 2D78h                   ; x
        FAIL_IF ne, 1

        mov si, twice
        call take_click
        mov ax, 0006h                   ; the same mode started again
        int 5Fh
        mov si, third
        call print
        xor ah, ah
        int 16h
        cmp ax, 1579h                   ; y
        FAIL_IF ne, 2
        PASS

; Shows the text at SI, waits for the click's Space and empties the buffer.
take_click:
        call print
        call wait_key
        cmp ax, 3920h
        FAIL_IF ne, 3
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [1Ah]
        mov [1Ch], ax
        pop ds
        ret

%include "clicklib.inc"

ready:  db "READY ", 0
again:  db "AGAIN ", 0
twice:  db "TWICE ", 0
third:  db "THIRD ", 0
