; Addresses past 1 MB wrap to the bottom of memory, for reads and writes.
%include "testlib.inc"
        START
        mov ax, 0FFFFh
        mov ds, ax
        xor ax, ax
        mov es, ax
        mov byte [0010h], 5Ah   ; linear 100000h
        cmp byte [es:0000h], 5Ah
        FAIL_IF ne, 1
        mov byte [es:0001h], 0A5h
        cmp byte [0011h], 0A5h
        FAIL_IF ne, 2
        mov ax, cs
        mov ds, ax
        PASS
