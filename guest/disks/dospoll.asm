; DOSPOLL.COM: waits for a key by asking DOS over and over whether one is
; there (INT 21h AH=0Bh), as many programs do, then reads it and says so.
; Built with WORK defined (DOSWORK.COM) it does a little work before every
; check, as a program that checks for a key between steps of its own does.
        org 100h
        mov dx, ready
        mov ah, 09h
        int 21h
.check:
%ifdef WORK
        mov cx, 200
        loop $
%endif
        mov ah, 0Bh
        int 21h
        test al, al
        jz .check
        mov ah, 08h
        int 21h
        mov dx, done
        mov ah, 09h
        int 21h
        ret
ready:  db 'POLLING', 13, 10, '$'
done:   db 'GOT KEY', 13, 10, '$'
