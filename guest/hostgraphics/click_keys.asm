; In the host graphics mode the pointer stands in for keys: after a click on
; the top band INT 16h AH = 0 answers C800h, and a click on the bottom row
; types the function key of its column (x 130: F3). The program waits with
; AH = 1 as an event loop does; the runner clicks once the screen says
; READY, then TOP.
%include "../machine/testlib.inc"

        START
        sti
        mov ax, 0006h
        int 5Fh
        mov si, ready
        call print
        call wait_key
        xor ah, ah
        int 16h
        cmp ax, 0C800h
        FAIL_IF ne, 1
        mov si, top
        call print
        call wait_key
        xor ah, ah
        int 16h
        cmp ax, 3D00h                   ; F3
        FAIL_IF ne, 2
        mov ah, 01h                     ; nothing else was typed
        int 16h
        FAIL_IF nz, 3
        PASS

%include "clicklib.inc"

ready:  db "READY ", 0
top:    db "TOP ", 0
