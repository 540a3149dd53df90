; DOSPOLL.COM: waits for a key by asking DOS over and over whether one is
; there (INT 21h AH=0Bh), as many programs do, then reads it and says so.
; Built with DIRECT (DOSDCON.COM) it asks with direct console input
; (AH=06h DL=FFh), with HANDLE (DOSHNDL.COM) with the input status of
; standard input (AX=4406h BX=0); built with WORK (DOSWORK.COM) it does a
; little work before every AH=0Bh check, as a program that checks for a key
; between steps of its own does.
        org 100h
        mov dx, ready
        mov ah, 09h
        int 21h
.check:
%ifdef WORK
        mov cx, 200
        loop $
%endif
%ifdef DIRECT
        mov ah, 06h
        mov dl, 0FFh
        int 21h
        jz .check                       ; ZF: nothing there
        jmp .got                        ; the key is taken already
%elifdef HANDLE
        mov ax, 4406h
        xor bx, bx
        int 21h
        test al, al
        jz .check
%else
        mov ah, 0Bh
        int 21h
        test al, al
        jz .check
%endif
        mov ah, 08h
        int 21h
.got:   mov dx, done
        mov ah, 09h
        int 21h
        ret
ready:  db 'POLLING', 13, 10, '$'
done:   db 'GOT KEY', 13, 10, '$'
