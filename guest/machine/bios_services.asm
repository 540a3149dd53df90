; The BIOS as a guest sees it: equipment and memory size, the date, the
; system and expanded-memory services, the keyboard buffer peek.
%include "testlib.inc"
%ifndef EXPECT_KB
%define EXPECT_KB 736
%endif
        START
        int 11h
        cmp ax, 056Dh
        FAIL_IF ne, 1
        int 12h
        cmp ax, EXPECT_KB
        FAIL_IF ne, 2
        mov ah, 04h             ; read date
        stc
        int 1Ah
        FAIL_IF c, 3
        cmp ch, 19h             ; century 19 or 20 in BCD
        FAIL_IF b, 4
        mov ah, 88h             ; extended memory: none
        stc
        int 15h
        FAIL_IF c, 5
        test ax, ax
        FAIL_IF nz, 6
        mov ah, 0C0h            ; unsupported
        clc
        int 15h
        FAIL_IF nc, 7
        cmp ah, 86h
        FAIL_IF ne, 8
        mov ah, 46h             ; EMS version
        int 67h
        cmp ax, 0032h
        FAIL_IF ne, 9
        mov ah, 01h             ; keyboard peek: empty buffer
        int 16h
        FAIL_IF nz, 10
        PASS
