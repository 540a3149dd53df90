; WRITER.COM: writes OUT.TXT (the data block below, three sectors' worth,
; so that it spans several sectors and clusters of the disk) and prints
; "WRITTEN" once DOS has closed it. Assembled with -DDATA_ONLY the output is
; the data block alone: the bytes the file must hold.
%ifdef DATA_ONLY
        org 0
%else
        org 100h
        mov ah, 3Ch             ; create OUT.TXT
        xor cx, cx
        mov dx, filename
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h             ; write the block
        mov cx, data_end - data
        mov dx, data
        int 21h
        jc failed
        cmp ax, data_end - data
        jne failed
        mov ah, 3Eh             ; close
        int 21h
        jc failed
        mov dx, written
        jmp report
failed:
        mov dx, failure
report:
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
filename db "OUT.TXT", 0
written db "WRITTEN", 13, 10, "$"
failure db "WRITE FAILED", 13, 10, "$"
%endif
data:
%assign line 0
%rep 48
        db "Line "
        db '0' + line / 10, '0' + line % 10
        db " of the file the guest wrote.", 13, 10
%assign line line + 1
%endrep
data_end:
