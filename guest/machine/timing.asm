; Times loops against the BIOS tick, for users and for the speed presets'
; tests: register arithmetic, MUL, DIV, a memory operand, a short jump (each
; 65535 times round a DEC CX / JNZ loop) and a block move of 64 KB (two REP
; MOVSB of 32768 bytes). Each loop runs in chunks until at least TICKS ticks
; have passed since a tick's edge; COM1 gets one line per loop: its name, the
; chunks run and the ticks they took. Clocks per pass = ticks x clocks per
; tick / (chunks x 65535) (64 KB moves for the block move). Shuts the
; machine down at the end.
%include "testlib.inc"

TICKS equ 36
COM1 equ 3F8h

        START
        mov ax, 40h
        mov es, ax
        sti
        mov si, names
        mov di, chunks
.next:  mov ax, [di]
        or ax, ax
        jz .done
        mov [routine], ax
        call Measure
        add di, 2
        jmp .next
.done:  PASS

; Runs [routine] in chunks for TICKS ticks from a tick's edge and prints the
; name at SI (moved past it), the chunks and the ticks.
Measure:
        push di
        mov bx, [es:6Ch]
.edge:  cmp bx, [es:6Ch]
        je .edge
        mov bx, [es:6Ch]
        mov [start], bx
        mov word [count], 0
.again: call [routine]
        inc word [count]
        mov ax, [es:6Ch]
        sub ax, [start]
        cmp ax, TICKS
        jb .again
        mov [ticks], ax
.name:  lodsb
        or al, al
        jz .numbers
        call PutChar
        jmp .name
.numbers:
        mov al, ' '
        call PutChar
        mov ax, [count]
        call PutNumber
        mov al, ' '
        call PutChar
        mov ax, [ticks]
        call PutNumber
        mov al, 10
        call PutChar
        pop di
        ret

RegisterChunk:
        mov cx, 65535
.loop:  add ax, dx
        dec cx
        jnz .loop
        ret

MulChunk:
        mov cx, 65535
        mov bl, 3
.loop:  mul bl
        dec cx
        jnz .loop
        ret

; The remainder in AH stays below BL, so the quotient always fits in AL.
DivChunk:
        mov cx, 65535
        mov bl, 255
        mov ax, 0FFh
.loop:  div bl
        dec cx
        jnz .loop
        ret

MemoryChunk:
        mov cx, 65535
        mov bx, scratch
.loop:  add [bx], ax
        dec cx
        jnz .loop
        ret

JumpChunk:
        mov cx, 65535
.loop:  jmp short .next
.next:  dec cx
        jnz .loop
        ret

MoveChunk:
        push si
        push es
        push ds
        mov ax, 2000h
        mov ds, ax
        mov ax, 3000h
        mov es, ax
        cld
        xor si, si
        xor di, di
        mov cx, 8000h
        rep movsb
        mov cx, 8000h
        rep movsb
        pop ds
        pop es
        pop si
        ret

; AL to COM1, once the transmitter holds nothing.
PutChar:
        push dx
        push ax
        mov dx, COM1 + 5
.wait:  in al, dx
        test al, 20h
        jz .wait
        pop ax
        mov dx, COM1
        out dx, al
        pop dx
        ret

; AX in decimal.
PutNumber:
        push bx
        push cx
        push dx
        mov bx, 10
        xor cx, cx
.digit: xor dx, dx
        div bx
        push dx
        inc cx
        or ax, ax
        jnz .digit
.put:   pop ax
        add al, '0'
        call PutChar
        loop .put
        pop dx
        pop cx
        pop bx
        ret

names:  db "register", 0, "mul", 0, "div", 0, "memory", 0, "jump", 0, "move64k", 0
chunks: dw RegisterChunk, MulChunk, DivChunk, MemoryChunk, JumpChunk, MoveChunk, 0
routine: dw 0
start:  dw 0
count:  dw 0
ticks:  dw 0
scratch: dw 0
