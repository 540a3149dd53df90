; Ways a guest waits, one per build, for the idle tests. Loaded at 1000:0000
; by vemlo-run --load; each ends by writing a byte to the exit port F4h.
;   KEY_WAIT    INT 16h AH=00h, then the key's character
;   KEY_POLL    INT 16h AH=01h until a key is there, then its character
;   BUSY_POLL   the same with 1000 instructions of work between the polls
;   SLICE       INT 2Fh AX=1680h forever; 1 when AL came back other than 00h
;   COMPUTE     a tight loop that never polls
; With GRAPHICS defined it first enters a host graphics mode (INT 5Fh AX=0006h),
; whose own INT 16h service then serves the waits.
        cpu 186
        org 0

EXIT_PORT equ 0F4h

        mov ax, cs
        mov ds, ax
        mov ss, ax
        mov sp, 0FFFEh
%ifdef SLICE
        ; The guest's own INT 2Fh handler answers like a DOS that knows no
        ; multitasker: AL stays 80h.
        xor ax, ax
        mov es, ax
        mov word [es:2Fh * 4], not_installed
        mov [es:2Fh * 4 + 2], cs
%endif
%ifdef GRAPHICS
        mov ax, 0006h
        int 5Fh
%endif
        sti

%ifdef KEY_WAIT
        mov ah, 0
        int 16h
        out EXIT_PORT, al
        jmp $
%endif

%ifdef KEY_POLL
poll:   mov ah, 1
        int 16h
        jz poll
        out EXIT_PORT, al
        jmp $
%endif

%ifdef BUSY_POLL
poll:   mov cx, 1000
work:   loop work
        mov ah, 1
        int 16h
        jz poll
        out EXIT_PORT, al
        jmp $
%endif

%ifdef SLICE
slice:  mov ax, 1680h
        int 2Fh
        test al, al
        jz slice
        mov al, 1
        out EXIT_PORT, al
        jmp $
not_installed:
        iret
%endif

%ifdef COMPUTE
spin:   add ax, bx
        inc bx
        jmp spin
%endif
