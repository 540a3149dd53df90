; An idle guest: interrupts on, halted until the next timer tick, forever.
; The BIOS's timer stub serves IRQ 0 and sends the end of interrupt.
        cpu 186
        org 0
        sti
idle:   hlt
        jmp idle
