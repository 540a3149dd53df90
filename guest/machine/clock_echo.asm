; What a program sees of time and the keyboard, on the screen: ROUNDS lines of
; the timer's count (channel 0 latched), the BIOS tick count and the clock's
; time of day, each read after waiting for an interrupt, then every key read
; through INT 16h echoed until Enter, then a shutdown. A deterministic run
; shows the same screen each time; any host time that reached the guest
; would change the numbers.
%include "testlib.inc"
ROUNDS equ 6
        START
        sti
        mov cx, ROUNDS
.round: push cx
        hlt
        hlt
        mov al, 0               ; latch channel 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        call word_out
        xor ah, ah              ; the tick count
        int 1Ah
        mov ax, dx
        call word_out
        mov ah, 2               ; the time of day, BCD
        int 1Ah
        mov ax, cx
        call word_out
        mov al, dh
        call byte_out
        call line_end
        pop cx
        loop .round
.key:   xor ah, ah
        int 16h
        cmp al, 13
        je .done
        call char_out
        jmp .key
.done:  call line_end
        PASS

word_out:                       ; AX as four hex digits and a space
        push ax
        mov al, ah
        call byte_out
        pop ax
        call byte_out
        mov al, ' '
        jmp char_out
byte_out:                       ; AL as two hex digits
        push ax
        shr al, 4
        call digit_out
        pop ax
        and al, 0Fh
digit_out:
        add al, '0'
        cmp al, '9'
        jbe char_out
        add al, 'A' - '9' - 1
char_out:                       ; AL through the BIOS teletype
        push ax
        push bx
        mov ah, 0Eh
        xor bx, bx
        int 10h
        pop bx
        pop ax
        ret
line_end:
        mov al, 13
        call char_out
        mov al, 10
        jmp char_out
