; ATTR.COM: a file's DOS attributes through INT 21h AX = 4300h/4301h.
;   ATTR +R name    sets read-only      ATTR -R name    clears it
;   ATTR name       prints "attributes xx" (hexadecimal)
; Failures print "error xx" with the DOS error number.
        cpu     186
        org     100h

start:
        mov     si, 81h
        call    skip_blanks
        xor     bp, bp                  ; 0: show, 1: set, 2: clear
        cmp     byte [si], '+'
        jne     .minus
        mov     bp, 1
        add     si, 2
        jmp     .name
.minus:
        cmp     byte [si], '-'
        jne     .name
        mov     bp, 2
        add     si, 2
.name:
        call    skip_blanks
        mov     dx, si
        call    end_word
        mov     ax, 4300h
        int     21h
        jc      error
        or      bp, bp
        jz      show
        and     cx, 0FEh
        cmp     bp, 2
        je      .set
        or      cx, 01h
.set:
        mov     ax, 4301h
        int     21h
        jc      error
        mov     ax, 4300h
        int     21h
        jc      error
show:
        mov     ax, cx
        mov     dx, attributes_text
        xor     bl, bl
        jmp     report
error:
        mov     dx, error_text
        mov     bl, 1
; Prints the text at DX and AL in hexadecimal, then ends with exit code BL.
report:
        call    print_labelled_hex
        mov     al, bl
        mov     ah, 4Ch
        int     21h

%include "../tools/text.inc"

attributes_text: db     'attributes $'
error_text:     db      'error $'
