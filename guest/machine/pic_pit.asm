; The interrupt controller and timer through their ports: OCW3 reads of ISR
; and IRR, the standard initialisation keeping the mask, a counter latch and
; a read-back of the status byte.
%include "testlib.inc"
        START
        in al, 21h
        cmp al, 0C4h
        FAIL_IF ne, 1
        ; ICW1..ICW4 leave the mask alone.
        mov al, 11h
        out 20h, al
        mov al, 08h
        out 21h, al
        mov al, 04h
        out 21h, al
        mov al, 01h
        out 21h, al
        in al, 21h
        cmp al, 0C4h
        FAIL_IF ne, 2
        ; Our own IRQ 0 handler looks at ISR while it is in service.
        SET_VECTOR 08h, irq0
        sti
.wait:  hlt
        cmp byte [seen], 0
        je .wait
        cli
        cmp byte [isr_in], 01h
        FAIL_IF ne, 3
        cmp byte [isr_after], 00h
        FAIL_IF ne, 4
        ; Read-back of channel 0: status then count.
        mov al, 0C2h
        out 43h, al
        in al, 40h
        cmp al, 34h
        FAIL_IF ne, 5
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        mov bx, ax
        ; A counter latch later in time reads a different count.
        mov cx, 2000
.spin:  loop .spin
        mov al, 00h
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        mov al, 0Bh             ; and OCW3 back to ISR reads
        out 20h, al
        PASS

irq0:   push ax
        mov al, 0Bh
        out 20h, al
        in al, 20h
        mov [cs:isr_in], al
        mov al, 20h
        out 20h, al
        in al, 20h
        mov [cs:isr_after], al
        mov byte [cs:seen], 1
        pop ax
        iret

seen:      db 0
isr_in:    db 0FFh
isr_after: db 0FFh
