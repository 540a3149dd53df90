; IRQ 0 keeps the rate the guest programs: over 91 BIOS ticks (which follow
; the host clock) the guest's own INT 08h handler counts as many IRQ 0 as
; channel 0's reload gives, to within 3 %. Counting against the BIOS tick
; count, not against a time of its own, keeps the check right on a host too
; busy to run the guest smoothly. Assembled with CONTROL and RELOAD defined to
; reprogram channel 0 first, or without them to keep the BIOS programming;
; with POLL defined the guest waits by reading the count (as timing loops
; do) instead of halting.
%include "testlib.inc"

TICKS equ 91
%ifdef RELOAD
%if RELOAD = 0
PERIOD equ 65536                ; a count of 0 is 65536
%else
PERIOD equ RELOAD
%endif
%else
PERIOD equ 65536
%endif
EXPECTED equ TICKS * 65536 / PERIOD
LOWEST equ EXPECTED * 97 / 100
HIGHEST equ EXPECTED * 103 / 100 + 1

        START
        push ds
        xor ax, ax
        mov ds, ax
        mov ax, [08h*4]
        mov [cs:old08], ax
        mov ax, [08h*4+2]
        mov [cs:old08+2], ax
        mov word [08h*4], irq0
        mov [08h*4+2], cs
        pop ds
%ifdef RELOAD
        mov al, CONTROL
        out 43h, al
        mov al, RELOAD & 0FFh
        out 40h, al
        mov al, RELOAD >> 8
        out 40h, al
%endif
        sti
.idle:
%ifdef POLL
        mov al, 0               ; latch channel 0 and read it
        out 43h, al
        in al, 40h
        in al, 40h
%else
        hlt
%endif
        cmp byte [state], 2
        jne .idle
        cli
        mov ax, [result]
        mov dx, [result+2]
        or dx, dx
        FAIL_IF nz, 3
        cmp ax, LOWEST
        FAIL_IF b, 1
        cmp ax, HIGHEST
        FAIL_IF a, 2
        PASS

; Counts every IRQ 0, lets the BIOS take it, and acts on the tick count the
; BIOS has just written: the first change starts the count, the change that
; makes TICKS ticks since then stops it.
irq0:   add word [cs:count], 1
        adc word [cs:count+2], 0
        pushf
        call far [cs:old08]
        push ax
        push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        cmp ax, [cs:last]
        je .done
        mov [cs:last], ax
        cmp byte [cs:state], 0
        jne .counting
        mov [cs:start], ax
        mov word [cs:count], 0
        mov word [cs:count+2], 0
        mov byte [cs:state], 1
        jmp .done
.counting:
        cmp byte [cs:state], 1
        jne .done
        sub ax, [cs:start]
        cmp ax, TICKS
        jb .done
        mov ax, [cs:count]
        mov [cs:result], ax
        mov ax, [cs:count+2]
        mov [cs:result+2], ax
        mov byte [cs:state], 2
.done:  pop ax
        iret

old08:  dd 0
count:  dd 0
result: dd 0
last:   dw 0FFFFh
start:  dw 0
state:  db 0
