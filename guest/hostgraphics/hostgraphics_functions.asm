; INT 5Fh as a guest program sees it: mode 6 and its info record, a black
; diagonal read back with get point, get point outside the clip rectangle,
; a put image of width 0, find font, set info, the previous mode (FFh), and
; an INT 10h mode set giving the screen back to the adapter.
%include "../machine/testlib.inc"

        START
        mov ax, 0006h                   ; mode 6
        int 5Fh
        mov ah, 02h
        mov di, info
        int 5Fh
        cmp byte [info], 6
        FAIL_IF ne, 1
        cmp word [info+2], 640
        FAIL_IF ne, 2
        cmp word [info+4], 200
        FAIL_IF ne, 3
        cmp word [info+36], 1           ; the 8x8 font
        FAIL_IF ne, 4

        mov ax, 0901h                   ; black
        int 5Fh
        mov ah, 08h                     ; from (0, 0)
        xor cx, cx
        xor dx, dx
        int 5Fh
        mov ah, 06h                     ; to (639, 199)
        mov cx, 639
        mov dx, 199
        int 5Fh
        mov cx, 639
        mov dx, 199
        call get_point
        cmp ax, 1
        FAIL_IF ne, 5
        xor cx, cx
        xor dx, dx
        call get_point
        cmp ax, 1
        FAIL_IF ne, 6
        mov cx, 639                     ; off the diagonal: white
        xor dx, dx
        call get_point
        test ax, ax
        FAIL_IF nz, 7

        mov ah, 04h                     ; clip to (10, 10)-(20, 20)
        mov cx, 10
        mov dx, 10
        mov si, 20
        mov di, 20
        int 5Fh
        xor cx, cx                      ; black, but outside the clip rectangle
        xor dx, dx
        call get_point
        test ax, ax
        FAIL_IF nz, 8
        mov ah, 14h                     ; reset: the clip rectangle is the screen
        int 5Fh

        mov ax, 0E00h                   ; an image 0 pixels wide over (0, 0)
        xor cx, cx
        xor dx, dx
        mov di, empty_image
        int 5Fh
        xor cx, cx
        xor dx, dx
        call get_point
        cmp ax, 1
        FAIL_IF ne, 9

        mov ah, 10h                     ; find the 10 x 11 font
        mov cx, 0A0Bh
        mov dx, 1234h
        int 5Fh
        cmp ax, 8
        FAIL_IF ne, 10
        test dx, dx
        FAIL_IF nz, 11
        mov ah, 10h                     ; no 9 x 9 font
        mov cx, 0909h
        int 5Fh
        test ax, ax
        FAIL_IF nz, 12

        mov ah, 02h                     ; set info with another colour and rule
        mov di, info
        int 5Fh
        mov word [info+14], 0
        mov word [info+12], 3
        mov ah, 13h
        mov di, info
        int 5Fh
        mov ah, 02h
        mov di, info2
        int 5Fh
        cmp word [info2+14], 0
        FAIL_IF ne, 13
        cmp byte [info2+12], 3
        FAIL_IF ne, 14

        mov ax, 0003h                   ; leave, then back with FFh
        int 5Fh
        call get_mode
        cmp al, 3
        FAIL_IF ne, 15
        mov ax, 00FFh
        int 5Fh
        call get_mode
        cmp al, 6
        FAIL_IF ne, 16

        mov ax, 0003h                   ; an adapter mode set takes the screen back
        int 10h
        call get_mode
        cmp al, 3
        FAIL_IF ne, 17
        PASS

get_point:
        mov ah, 0Ch
        int 5Fh
        ret

get_mode:
        mov ah, 02h
        mov di, info2
        int 5Fh
        mov al, [info2]
        ret

empty_image: db 1, 0, 1, 0
             dw 0, 5
             db 0FFh, 0FFh, 0FFh, 0FFh, 0FFh
info:   times 44 db 0
info2:  times 44 db 0
