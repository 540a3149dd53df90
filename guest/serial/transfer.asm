; Moves TX_TOTAL bytes to the host and RX_TOTAL bytes from it through COM1 at
; 115200 baud, 8 data bits, no parity, with the FIFOs on (receive trigger 14)
; and both directions driven by IRQ 4. Loaded at 1000:0000 by vemlo-run
; --load. Every byte received is checked against the host's sequence; the
; program passes by shutting the machine down once everything has moved and
; the last byte has left the transmit FIFO, and fails with 3 when a received
; byte was wrong.
;
; Byte n of each direction is the step of a counter (x = 5x + 1 towards the
; host, x = 13x + 7 from it, both from 0 and taken before the step) XOR bits
; 8-15 of n.
%include "../machine/testlib.inc"

%ifndef TX_TOTAL
%define TX_TOTAL 65536
%endif
%ifndef RX_TOTAL
%define RX_TOTAL 65536
%endif
; The divisor of the line rate (1: 115200 baud); with HALT the program waits
; for its interrupts halted rather than in a loop.
%ifndef DIVISOR
%define DIVISOR 1
%endif

COM1 equ 3F8h
DATA equ COM1
IER equ COM1 + 1
IIR_FCR equ COM1 + 2
LCR equ COM1 + 3
MCR equ COM1 + 4
LSR equ COM1 + 5
MSR equ COM1 + 6
PIC_COMMAND equ 20h
PIC_MASK equ 21h
IRQ4_VECTOR equ 0Ch
FIFO_SPACE equ 16

        START
        xor ax, ax
        mov es, ax
        mov word [es:IRQ4_VECTOR * 4], irq4
        mov [es:IRQ4_VECTOR * 4 + 2], cs
        push cs
        pop es

        mov dx, LCR
        mov al, 80h             ; divisor latch
        out dx, al
        mov dx, DATA
        mov al, DIVISOR
        out dx, al
        mov dx, IER
        xor al, al
        out dx, al
        mov dx, IIR_FCR
        mov al, 0C7h            ; FIFOs on and emptied, receive trigger 14
        out dx, al
        mov dx, LCR
        mov al, 03h             ; 8 data bits, no parity, one stop bit
        out dx, al
        mov dx, MCR
        mov al, 0Bh             ; DTR, RTS, OUT2
        out dx, al
        in al, PIC_MASK
        and al, 0EFh
        out PIC_MASK, al
        mov dx, IER
        mov al, 03h             ; received data, transmitter empty
        out dx, al
        sti

wait_all:
%ifdef HALT
        hlt
%endif
        cmp byte [tx_drained], 0
        je wait_all
        cmp word [rx_count + 2], RX_TOTAL >> 16
        jne wait_all
        cmp word [rx_count], RX_TOTAL & 0FFFFh
        jne wait_all
        cli
        cmp byte [rx_bad], 0
        FAIL_IF ne, 3
        PASS

irq4:
        push ax
        push cx
        push dx
.next:
        mov dx, IIR_FCR
        in al, dx
        test al, 1
        jnz .done
        and al, 6
        cmp al, 4
        je .receive
        cmp al, 2
        je .transmit
        mov dx, LSR             ; line status (6) or modem status (0): read it
        cmp al, 6
        je .read_status
        mov dx, MSR
.read_status:
        in al, dx
        jmp .next

.receive:
        mov dx, LSR
        in al, dx
        test al, 1
        jz .next
        mov dx, DATA
        in al, dx
        mov ah, [rx_state]      ; the byte the host sent: state XOR bits 8-15 of n
        xor ah, [rx_count + 1]
        cmp al, ah
        je .good
        mov byte [rx_bad], 1
.good:
        mov al, [rx_state]
        mov ah, 13
        mul ah
        add al, 7
        mov [rx_state], al
        add word [rx_count], 1
        adc word [rx_count + 2], 0
        jmp .receive

.transmit:
        mov cx, FIFO_SPACE
.send:
        cmp word [tx_count + 2], TX_TOTAL >> 16
        jne .send_one
        cmp word [tx_count], TX_TOTAL & 0FFFFh
        jne .send_one
        ; Everything is written and this interrupt says the FIFO has drained:
        ; the last byte has gone to the host.
        cmp cx, FIFO_SPACE
        jne .next
        mov byte [tx_drained], 1
        jmp .next
.send_one:
        mov al, [tx_state]
        xor al, [tx_count + 1]
        mov dx, DATA
        out dx, al
        mov al, [tx_state]
        mov ah, 5
        mul ah
        inc al
        mov [tx_state], al
        add word [tx_count], 1
        adc word [tx_count + 2], 0
        loop .send
        jmp .next

.done:
        mov al, 20h
        out PIC_COMMAND, al
        pop dx
        pop cx
        pop ax
        iret

tx_count: dd 0
rx_count: dd 0
tx_state: db 0
rx_state: db 0
rx_bad: db 0
tx_drained: db 0
