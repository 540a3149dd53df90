; NETLIST.COM: the redirection list through INT 21h AX = 5Fxxh. Redirects
; E: to the host directory C:\SUB (5F03h), lists every redirection (5F02h),
; cancels E: (5F04h) and lists again; each step prints its result.
        cpu     186
        org     100h

start:
        mov     dx, redirect_text
        call    print
        mov     ax, 5F03h
        mov     bl, 04h                 ; a drive
        xor     cx, cx
        mov     si, local_e
        mov     di, network_name
        int     21h
        call    print_status
        call    list

        mov     dx, cancel_text
        call    print
        mov     ax, 5F04h
        mov     si, local_e
        int     21h
        call    print_status
        call    list

        mov     ax, 4C00h
        int     21h

; Every entry of the list, until 5F02h fails.
list:
        xor     bp, bp
.next:
        mov     ax, 5F02h
        mov     bx, bp
        mov     si, local_buffer
        mov     di, network_buffer
        push    bp
        int     21h
        pop     bp
        jc      .end
        push    cx
        mov     dx, entry_text
        call    print
        mov     si, local_buffer
        call    print_asciiz
        mov     dl, ' '
        call    print_char
        mov     si, network_buffer
        call    print_asciiz
        mov     dx, flags_text
        pop     ax
        call    print_labelled_hex      ; CL: 80h, bit 0 read-only
        inc     bp
        jmp     .next
.end:
        mov     dx, end_text
        jmp     print_labelled_hex      ; the error that ended the list

; CF and AL after a call: "ok" or "error xx".
print_status:
        jc      .error
        mov     dx, ok_text
        jmp     print
.error:
        mov     dx, error_text
        jmp     print_labelled_hex

print:
        mov     ah, 09h
        int     21h
        ret

print_char:
        mov     ah, 02h
        int     21h
        ret

%include "../tools/text.inc"

local_e:        db      'E:', 0
network_name:   db      '\\WIN32_FS\C:\SUB', 0
redirect_text:  db      'redirect E: $'
cancel_text:    db      'cancel E: $'
ok_text:        db      'ok', 13, 10, '$'
error_text:     db      'error $'
entry_text:     db      'entry $'
flags_text:     db      ' flags $'
end_text:       db      'end of list $'
local_buffer:   times 16 db 0
network_buffer: times 128 db 0
