; HELLO.COM: prints one line through DOS and returns to the shell. Run from
; a disk image, it shows that a program loaded by DOS from the disk runs.
        org 100h
        mov dx, message
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
message db "Hello from a guest program on the disk", 13, 10, "$"
