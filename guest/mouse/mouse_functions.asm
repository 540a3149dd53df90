; INT 33h functions that need no pointer input: the software reset after a
; narrowed range, the motion counters after a move left, the handler swap,
; the version, and saving and restoring the 25-word state record with its
; clamping of positions to the ranges in force.
%include "../machine/testlib.inc"

        START
        mov ax, 0007h                   ; x range 100-200, given the wrong way round
        mov cx, 200
        mov dx, 100
        int 33h
        mov ax, 0021h                   ; software reset
        int 33h
        cmp ax, 0FFFFh
        FAIL_IF ne, 1
        cmp bx, 2
        FAIL_IF ne, 2
        mov ax, 0003h
        int 33h
        cmp cx, 200                     ; 320 held to the old range
        FAIL_IF ne, 3
        cmp dx, 100
        FAIL_IF ne, 4
        mov ax, 0004h                   ; the range is 0-640 again
        mov cx, 700
        mov dx, 300
        int 33h
        mov ax, 0003h
        int 33h
        cmp cx, 640
        FAIL_IF ne, 5
        cmp dx, 200
        FAIL_IF ne, 6

        mov ax, 000Bh                   ; motion since the last read
        int 33h
        mov ax, 0004h                   ; ten units left
        mov cx, 630
        mov dx, 200
        int 33h
        mov ax, 000Bh
        int 33h
        cmp cx, 0FFB0h
        FAIL_IF ne, 7
        test dx, dx
        FAIL_IF nz, 8

        mov ax, 000Ch                   ; a handler, then a swap for another
        mov cx, 0002h
        mov dx, 1111h
        int 33h
        mov ax, 0014h
        mov cx, 0004h
        mov dx, 2222h
        int 33h
        cmp dx, 1111h
        FAIL_IF ne, 9
        cmp cx, 0002h
        FAIL_IF ne, 10
        mov ax, es
        mov bx, cs
        cmp ax, bx
        FAIL_IF ne, 11

        mov ax, 0024h
        int 33h
        cmp bx, 0100h
        FAIL_IF ne, 12
        cmp cx, 0105h
        FAIL_IF ne, 13
        mov ax, 0015h
        int 33h
        cmp bx, 50
        FAIL_IF ne, 14

        mov ax, 001Dh                   ; page 3, shown twice: visibility +1
        mov bx, 3
        int 33h
        mov ax, 0001h
        int 33h
        int 33h
        mov ax, 0016h                   ; save at (630, 200)
        mov dx, record
        int 33h
        cmp word [record], 630
        FAIL_IF ne, 15
        cmp word [record+2], 200
        FAIL_IF ne, 16
        cmp word [record+20], 640       ; maxX
        FAIL_IF ne, 17
        cmp word [record+26], 1         ; visibility -1 + 2
        FAIL_IF ne, 18
        cmp word [record+36], 3         ; page
        FAIL_IF ne, 19
        cmp word [record+40], 2222h     ; handler offset
        FAIL_IF ne, 20

        mov ax, 001Dh                   ; change what the record holds
        xor bx, bx
        int 33h
        mov ax, 0007h                   ; and narrow x to 0-100
        xor cx, cx
        mov dx, 100
        int 33h
        mov word [record+26], 0FFFEh    ; a stored visibility of -2
        mov ax, 0017h                   ; restore
        mov dx, record
        int 33h
        mov ax, 0003h                   ; 630 held to the range of before: 100
        int 33h
        cmp cx, 100
        FAIL_IF ne, 21
        mov ax, 001Eh
        int 33h
        cmp bx, 3
        FAIL_IF ne, 22
        mov ax, 0004h                   ; the record's range 0-640 is back
        mov cx, 600
        xor dx, dx
        int 33h
        mov ax, 0003h
        int 33h
        cmp cx, 600
        FAIL_IF ne, 23
        mov ax, 0016h                   ; the visibility came back sign-extended
        mov dx, record
        int 33h
        cmp word [record+26], 0FFFEh
        FAIL_IF ne, 24
        PASS

record: times 25 dw 0
