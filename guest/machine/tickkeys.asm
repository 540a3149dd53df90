; Counts timer ticks (through INT 1Ch) and keys (through INT 16h AH=0) and
; keeps both on the first text row as "TICKS nnnnn KEYS nnnnn", so that a
; run saved and loaded again shows whether both counts go on from where
; they were. The key Q shuts the machine down.
%include "testlib.inc"
        START
        SET_VECTOR 1Ch, tick
        mov ax, 0B800h
        mov es, ax
        xor di, di              ; the row blank first
        mov ax, 0720h
        mov cx, 80
        rep stosw
        sti
.show:  call show
        mov ah, 1
        int 16h
        jnz .key
        hlt
        jmp .show
.key:   xor ah, ah
        int 16h
        inc word [keys]
        cmp al, 'q'
        jne .show
        PASS

tick:   inc word [cs:ticks]
        iret

; Writes both counts at B800:0000.
show:   xor di, di
        mov si, ticks_label
        call label
        mov ax, [ticks]
        call decimal
        mov si, keys_label
        call label
        mov ax, [keys]
        call decimal
        ret

label:  lodsb
        or al, al
        jz .done
        mov ah, 07h
        stosw
        jmp label
.done:  ret

; AX as five decimal digits at ES:DI.
decimal:
        mov bx, 10
        mov cx, 5
        add di, 8
.digit: xor dx, dx
        div bx
        add dl, '0'
        mov dh, 07h
        mov [es:di], dx
        sub di, 2
        loop .digit
        add di, 12
        ret

ticks_label: db 'TICKS ', 0
keys_label:  db ' KEYS ', 0
ticks:  dw 0
keys:   dw 0
