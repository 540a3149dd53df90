; The start of a packed program (see pack.py): an EXE whose load image is
; this stub followed by the packed bytes of a .COM program. The stub moves
; itself and the packed bytes 64 KB up, unpacks the program in place at
; PSP:0100h, where DOS would have loaded the .COM, and starts it as DOS
; starts a .COM: every segment register on the PSP, SP at the top of the
; segment, a zero word on the stack.
;
; The packed bytes: tokens, each after one flag bit (16 to a little-endian
; word, the highest first). A set bit: one byte to copy. A clear bit: a word
; whose low 12 bits are how far back the bytes to repeat start (0 ends the
; program) and whose high 4 bits are their count less 3.
        cpu 186
        bits 16
        org 0

start:  jmp short begin
        nop
image_bytes     dw 0            ; stub and packed bytes, set by the packer

begin:  mov bp, es              ; the PSP
        cld
        push cs
        pop ds
        mov ax, bp
        add ax, 1010h           ; past the 64 KB the program will take
        mov es, ax
        xor si, si
        xor di, di
        mov cx, [image_bytes]
        rep movsb
        push es
        push word moved
        retf

moved:  push cs
        pop ds
        mov si, packed
        mov es, bp
        mov di, 100h
        mov dl, 1               ; flag bits left in bx, plus one
.token: dec dl
        jnz .bit
        lodsw
        mov bx, ax
        mov dl, 16
.bit:   add bx, bx
        jnc .match
        movsb
        jmp short .token
.match: lodsw
        mov cx, ax
        and ax, 0FFFh
        jz .done
        shr cx, 12
        add cx, 3
        push si
        push ds
        mov si, di
        sub si, ax
        push es
        pop ds
        rep movsb
        pop ds
        pop si
        jmp short .token

.done:  mov ax, bp
        mov ds, ax
        mov es, ax
        cli
        mov ss, ax
        mov sp, 0FFFEh
        sti
        xor ax, ax
        mov [0FFFEh], ax
        push bp
        push word 100h
        xor bx, bx
        xor cx, cx
        xor dx, dx
        xor si, si
        xor di, di
        xor bp, bp
        retf

packed:
