; SERIAL.COM: which host COM port each guest serial port uses.
;   SERIAL          lists the host ports and the guest ports' connections
;   SERIAL g h      connects guest port COMg (1 or 2) to host port COMh
;                   (1-9; 0 disconnects)
%include "tools.inc"
        org     100h

SERIAL_DESCRIPTION      equ     80h     ; AL = n, ES:BX = buffer: AL = 0 and text
HOST_PORT_QUERY         equ     81h     ; AL = guest port: AL = host COM number
HOST_PORT_CONNECT       equ     82h     ; AL = guest port, AH = host: AL = 0 or FFh

start:
        mov     si, 81h
        call    skip_blanks
        cmp     byte [si], 13
        je      list
        call    digit
        jc      usage
        dec     al
        cmp     al, 1
        ja      usage
        mov     [guest], al
        call    skip_blanks
        call    digit
        jc      usage
        mov     ah, al
        mov     al, [guest]
        TRAP    HOST_PORT_CONNECT
        or      al, al
        jnz     .failed
        PRINT   connected
        jmp     list
.failed:
        PRINT   not_connected
        EXIT    1

list:
        PRINT   host_ports
        xor     cx, cx
.description:
        mov     al, cl
        mov     bx, text
        TRAP    SERIAL_DESCRIPTION
        or      al, al
        jnz     .guest_ports
        mov     si, text
        call    print_asciiz
        PRINT   newline
        inc     cx
        cmp     cx, 10
        jb      .description
.guest_ports:
        xor     cx, cx
.guest:
        mov     al, cl
        add     al, '1'
        mov     [guest_digit], al
        PRINT   guest_text
        mov     al, cl
        TRAP    HOST_PORT_QUERY
        or      al, al
        jz      .none
        add     al, '0'
        mov     [host_digit], al
        PRINT   host_text
        jmp     .next
.none:
        PRINT   none_text
.next:
        inc     cx
        cmp     cx, 2
        jb      .guest
        EXIT    0

usage:
        PRINT   usage_text
        EXIT    1

; The digit at SI in AL (CF set when there is none); SI moves past it.
digit:
        mov     al, [si]
        sub     al, '0'
        cmp     al, 9
        ja      .none
        inc     si
        clc
        ret
.none:
        stc
        ret

%include "text.inc"

guest:          db      0
host_ports:     db      'Host serial ports:', 13, 10, '$'
guest_text:     db      'Guest COM'
guest_digit:    db      '1: $'
host_text:      db      'host COM'
host_digit:     db      '1', 13, 10, '$'
none_text:      db      'not connected', 13, 10, '$'
connected:      db      'Connected.', 13, 10, '$'
not_connected:  db      'The host port could not be opened (it may be in use).', 13, 10, '$'
usage_text:     db      'Usage: SERIAL [guest-port host-port]', 13, 10
                db      '  SERIAL 1 3  connects COM1 to the host', 39, 's COM3; SERIAL 1 0 disconnects it', 13, 10, '$'
newline:        db      13, 10, '$'
text:           times 128 db 0
