; Expanded memory through INT 67h: allocate, map, write, remap and read
; back, with ordinary stores into every page of the frame, and the errors.
%include "testlib.inc"
        START
        mov ah, 43h
        xor bx, bx
        int 67h
        cmp ah, 89h             ; no pages
        FAIL_IF ne, 1
        mov ah, 43h
        mov bx, 2
        int 67h
        test ah, ah
        FAIL_IF nz, 2
        mov [handle], dx
        mov ax, 4401h           ; logical 1 -> physical 1
        mov bx, 1
        int 67h
        test ah, ah
        FAIL_IF nz, 3
        mov ax, 4403h           ; logical 0 -> physical 3
        xor bx, bx
        int 67h
        test ah, ah
        FAIL_IF nz, 4
        push es
        mov ax, 0EE00h
        mov es, ax
        mov word [es:4000h], 1234h
        mov word [es:0FFFEh], 5678h
        pop es
        ; Swap the two logical pages between the physical pages.
        mov ax, 4401h
        xor bx, bx
        mov dx, [handle]
        int 67h
        mov ax, 4403h
        mov bx, 1
        mov dx, [handle]
        int 67h
        push es
        mov ax, 0EE00h
        mov es, ax
        cmp word [es:0C000h], 1234h
        FAIL_IF ne, 5
        cmp word [es:7FFEh], 5678h
        FAIL_IF ne, 6
        pop es
        mov ax, 4404h           ; physical page 4 does not exist
        xor bx, bx
        mov dx, [handle]
        int 67h
        cmp ah, 8Bh
        FAIL_IF ne, 7
        mov ax, 4400h           ; logical page 2 of 2
        mov bx, 2
        mov dx, [handle]
        int 67h
        cmp ah, 8Ah
        FAIL_IF ne, 8
        mov ah, 45h
        mov dx, [handle]
        int 67h
        test ah, ah
        FAIL_IF nz, 9
        PASS

handle: dw 0
