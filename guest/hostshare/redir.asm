; REDIR.COM: one redirection through INT 21h AX = 5F03h.
;   REDIR X: \\network-name [R]
; R asks for a read-only drive (CL bit 0). Prints "redirect X: ok" or
; "redirect X: error xx" with the DOS error number.
        cpu     186
        org     100h

start:
        mov     si, 81h
        call    skip_blanks
        mov     [local_name], si
        call    end_word
        call    skip_blanks
        mov     [network_name], si
        call    end_word
        call    skip_blanks
        xor     cx, cx
        mov     al, [si]
        or      al, 20h
        cmp     al, 'r'
        jne     .redirect
        mov     cl, 1
.redirect:
        mov     dx, redirect_text
        call    print
        mov     si, [local_name]
        push    si
        call    print_asciiz
        pop     si
        mov     di, [network_name]
        mov     bl, 04h                 ; a drive
        mov     ax, 5F03h
        int     21h
        jc      .error
        mov     dx, ok_text
        call    print
        mov     ax, 4C00h
        int     21h
.error:
        mov     dx, error_text
        call    print_labelled_hex
        mov     ax, 4C01h
        int     21h

print:
        mov     ah, 09h
        int     21h
        ret

%include "../tools/text.inc"

local_name:     dw      0
network_name:   dw      0
redirect_text:  db      'redirect $'
ok_text:        db      ' ok', 13, 10, '$'
error_text:     db      ' error $'
