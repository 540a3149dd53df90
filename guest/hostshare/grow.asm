; GROW.COM: appends to a file that the host changes while it is open.
;   GROW name
; Opens the file for reading and writing and reads it, creates C:\OUT\STAGE.TXT
; and waits until C:\GO.TXT exists (the host changes the file meanwhile), then
; reads the file again from the start, prints it, seeks to its end (AX = 4202h)
; and writes "appended". Prints "end xxxx" (the end's position) or "error xx".
        cpu     186
        org     100h

start:
        mov     si, 81h
        call    skip_blanks
        mov     dx, si
        call    end_word
        mov     ax, 3D02h
        int     21h
        jc      error
        mov     [handle], ax
        call    read_all

        mov     dx, stage_name
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      error
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.wait:
        mov     dx, go_name
        mov     ax, 4300h
        int     21h
        jc      .wait

        mov     ax, 4200h
        mov     bx, [handle]
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      error
        call    read_all
        mov     si, buffer
        add     si, ax
        mov     byte [si], '$'
        mov     dx, buffer
        mov     ah, 09h
        int     21h

        mov     ax, 4202h
        mov     bx, [handle]
        xor     cx, cx
        xor     dx, dx
        int     21h
        jc      error
        push    ax
        mov     dx, end_text
        mov     ah, 09h
        int     21h
        pop     ax
        push    ax
        mov     al, ah
        call    print_hex_byte
        pop     ax
        mov     dx, no_text
        call    print_labelled_hex

        mov     ah, 40h
        mov     bx, [handle]
        mov     cx, appended_length
        mov     dx, appended
        int     21h
        jc      error
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h

; Reads up to 200 bytes into the buffer; AX = the count.
read_all:
        mov     ah, 3Fh
        mov     bx, [handle]
        mov     cx, 200
        mov     dx, buffer
        int     21h
        jc      error
        ret

error:
        mov     dx, error_text
        call    print_labelled_hex
        mov     ax, 4C01h
        int     21h

%include "../tools/text.inc"

handle:         dw      0
stage_name:     db      'C:\OUT\STAGE.TXT', 0
go_name:        db      'C:\GO.TXT', 0
appended:       db      'appended'
appended_length equ     $ - appended
end_text:       db      'end $'
error_text:     db      'error $'
no_text:        db      '$'
buffer:         times 201 db 0
