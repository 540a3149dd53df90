; REDIR.COM: one redirection through INT 21h AX = 5F03h.
;   REDIR X: \\network-name [R]
; R asks for a read-only drive (CL bit 0). Prints "redirect X: ok" or
; "redirect X: error xx" with the DOS error number. After "ok" it has used
; the drive at once, before printing anything (the output may go to a shared
; drive): made it the current drive ("current X:", or "current not X:" when
; DOS refused) and gone back, then searched X:\*.* ("first NAME" or
; "first error xx").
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
        ; A copy of "X:": the search's DTA overwrites the command line.
        mov     si, [local_name]
        mov     di, local_copy
        movsw
        mov     si, [local_name]
        mov     di, [network_name]
        mov     bl, 04h                 ; a drive
        mov     ax, 5F03h
        int     21h
        jnc     .use
        push    ax
        call    print_redirect
        pop     ax
        mov     dx, error_text
        call    print_labelled_hex
        mov     ax, 4C01h
        int     21h

.use:
        mov     ah, 19h
        int     21h
        mov     [previous_drive], al
        mov     dl, [local_copy]
        or      dl, 20h
        sub     dl, 'a'
        mov     [drive], dl
        mov     ah, 0Eh
        int     21h
        mov     ah, 19h
        int     21h
        mov     [selected], al
        mov     dl, [previous_drive]
        mov     ah, 0Eh
        int     21h
        ; "X:" and "\*.*".
        mov     si, local_copy
        mov     di, pattern
        movsw
        mov     si, all_files
        mov     cx, all_files_length
        rep     movsb
        mov     dx, pattern
        xor     cx, cx
        mov     ah, 4Eh
        int     21h
        mov     [search_error], al
        sbb     al, al
        mov     [search_failed], al

        call    print_redirect
        mov     dx, ok_text
        call    print
        mov     dx, current_text
        mov     al, [selected]
        cmp     al, [drive]
        je      .current
        mov     dx, not_current_text
.current:
        call    print
        mov     si, local_copy
        call    print_asciiz
        mov     dx, newline
        call    print
        mov     dx, first_text
        call    print
        cmp     byte [search_failed], 0
        je      .found
        mov     al, [search_error]
        mov     dx, search_error_text
        call    print_labelled_hex
        jmp     .exit
.found:
        mov     si, 80h + 1Eh           ; the name found, in the DTA
        call    print_asciiz
        mov     dx, newline
        call    print
.exit:
        mov     ax, 4C00h
        int     21h

; "redirect X:"
print_redirect:
        mov     dx, redirect_text
        call    print
        mov     si, local_copy
        jmp     print_asciiz

print:
        mov     ah, 09h
        int     21h
        ret

%include "../tools/text.inc"

local_name:     dw      0
local_copy:     db      0, 0, 0
network_name:   dw      0
previous_drive: db      0
drive:          db      0
selected:       db      0
search_error:   db      0
search_failed:  db      0
redirect_text:  db      'redirect $'
ok_text:        db      ' ok', 13, 10, '$'
error_text:     db      ' error $'
current_text:   db      'current $'
not_current_text: db    'current not $'
first_text:     db      'first $'
search_error_text: db   'error $'
newline:        db      13, 10, '$'
all_files:      db      '\*.*', 0
all_files_length equ    $ - all_files
pattern:        times 8 db 0
