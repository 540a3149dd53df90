; SPEAKER.COM: a C major scale on timer channel 2, then the same notes
; coming down again by toggling port 61h bit 1 directly, as one-bit sound
; does. Assembled with SHUTDOWN defined it is a flat program for the tests
; instead, loaded at 1000:0100, that shuts the machine down at its end.
        cpu 186
        org 100h

NOTE_MS equ 250
GAP_MS equ 30

start:
%ifdef SHUTDOWN
        cli
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0FFFEh
%else
        mov dx, hello
        mov ah, 09h
        int 21h
        cli
%endif
        call clock_start
        mov si, notes
.up:    lodsw
        or ax, ax
        jz .bits
        call tone_on
        mov ax, NOTE_MS
        call wait_ms
        call speaker_off
        mov ax, GAP_MS
        call wait_ms
        jmp .up

; Each note down again as bit 1 toggled every half period (the gate off).
.bits:  sub si, 4
.down:  mov bx, [si]
        shr bx, 1               ; half a period in counts
        ; the half periods of NOTE_MS (an even number: bit 1 ends as it began)
        mov ax, (NOTE_MS * COUNTS_PER_MS) & 0FFFFh
        mov dx, (NOTE_MS * COUNTS_PER_MS) >> 16
        div bx
        mov cx, ax
        and cx, 0FFFEh
.half:  call toggle_bit1
        mov ax, bx
        xor dx, dx
        call wait_counts
        loop .half
        call speaker_off
        mov ax, GAP_MS
        call wait_ms
        sub si, 2
        cmp si, notes
        jae .down
        sti
%ifdef SHUTDOWN
        mov ax, 4200h
        int 15h
        jmp $
%else
        mov ax, 4C00h
        int 21h
%endif

; Divisors of C4 D4 E4 F4 G4 A4 B4 C5 (1 193 180 / frequency), then 0.
notes:  dw 4554, 4058, 3616, 3419, 3044, 2712, 2415, 2281, 0
hello:  db "Speaker demo: a scale on timer channel 2, then down again on port 61h bit 1.", 13, 10, "$"

%include "sound.inc"
