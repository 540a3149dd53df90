; VSHARE.SYS: the guest share driver. A DOS block-device driver that makes
; host directories DOS drives: at its INIT it hands the host the DOS kernel's
; List of Lists, swappable data area and version (interrupt E6h), lets the
; host attach the directory named on its DEVICE line, and hooks INT 2Fh so
; that every network-redirector call (AH = 11h) reaches the host through
; interrupt E8h. Calls the host declines go on to the previous handler.
; Only the first driver hooks it: the host serves every shared drive there.
;
;   DEVICE=A:\VSHARE.SYS [directory [R]]
;
; The directory is a host path in Windows form ("C:\games"; quoted when it
; holds blanks), R makes it read-only; the host's C:\ follows at the next
; drive letter.

        cpu     186
        org     0

DRIVER_SERVICE  equ     0E6h
REDIRECTOR      equ     0E8h

; Request header fields.
RQ_COMMAND      equ     02h
RQ_STATUS       equ     03h
RQ_MEDIA_RESULT equ     0Eh
RQ_BREAK        equ     0Eh
RQ_BPB          equ     12h
RQ_FIRST_DRIVE  equ     16h

STATUS_DONE     equ     0100h
STATUS_UNKNOWN  equ     8103h
STATUS_NOT_READY equ    8102h

header:
        dd      -1                      ; next driver
        dw      0000h                   ; a block device
        dw      strategy
        dw      interrupt
        db      1, 'VSHARE '            ; units (the host sets the real count)

request:        dd      0
old_int2f:      dd      0
return_ip:      dw      0
return_cs:      dw      0
return_flags:   dw      0

; The one unit's parameters, for a kernel that asks: the drive itself is
; served by the host, never by sectors.
bpb:
        dw      512                     ; bytes per sector
        db      1                       ; sectors per cluster
        dw      1                       ; reserved sectors
        db      1                       ; FATs
        dw      16                      ; root entries
        dw      64                      ; sectors
        db      0F8h                    ; media
        dw      1                       ; sectors per FAT
        dw      32                      ; sectors per track
        dw      1                       ; heads
        dd      0                       ; hidden sectors
        dd      0                       ; large sector count
bpb_array:
        dw      bpb

strategy:
        mov     [cs:request], bx
        mov     [cs:request + 2], es
        retf

interrupt:
        push    ax
        push    bx
        push    es
        les     bx, [cs:request]
        mov     al, [es:bx + RQ_COMMAND]
        mov     word [es:bx + RQ_STATUS], STATUS_DONE
        cmp     al, 0
        je      .init
        cmp     al, 1
        je      .media_check
        cmp     al, 2
        je      .build_bpb
        cmp     al, 4
        je      .no_sectors
        cmp     al, 8
        je      .no_sectors
        cmp     al, 9
        je      .no_sectors
        mov     word [es:bx + RQ_STATUS], STATUS_UNKNOWN
        jmp     .done
.media_check:
        mov     byte [es:bx + RQ_MEDIA_RESULT], 1 ; not changed
        jmp     .done
.build_bpb:
        mov     word [es:bx + RQ_BPB], bpb
        mov     [es:bx + RQ_BPB + 2], cs
        jmp     .done
.no_sectors:
        mov     word [es:bx + RQ_STATUS], STATUS_NOT_READY
        jmp     .done
.init:
        call    init
.done:
        pop     es
        pop     bx
        pop     ax
        retf

; INT 2Fh. The host expects the kernel's parameter word right above the
; return frame of INT E8h, so the kernel's own frame is set aside while the
; host runs. Redirector calls do not nest, and the one INT 2Fh the host makes
; the guest run inside them (AX = 120Ch) is not AH = 11h.
int2f_hook:
        cmp     ah, 11h
        jne     .pass_on
        pop     word [cs:return_ip]
        pop     word [cs:return_cs]
        pop     word [cs:return_flags]
        int     REDIRECTOR
        push    word [cs:return_flags]  ; PUSH leaves the host's flags alone
        push    word [cs:return_cs]
        push    word [cs:return_ip]
        jz      .pass_on
        retf    2                       ; with the flags the host set
.pass_on:
        jmp     far [cs:old_int2f]

resident_end:

; ---------------------------------------------------------------------------
; INIT: everything below is dropped once it has run.

list_of_lists:  dd      0
sda:            dd      0

init:
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    cs
        pop     ds
        ; No host behind interrupt E6h: not loaded.
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:DRIVER_SERVICE * 4]
        or      ax, [es:DRIVER_SERVICE * 4 + 2]
        jz      .no_host
        mov     al, 00h
        int     DRIVER_SERVICE
        cmp     ax, 0AA55h
        jne     .no_host
        cmp     bx, 9114h
        jne     .no_host

        mov     ah, 52h                 ; List of Lists in ES:BX
        int     21h
        mov     [list_of_lists], bx
        mov     [list_of_lists + 2], es
        push    ds
        mov     ax, 5D06h               ; swappable data area in DS:SI
        int     21h
        mov     [cs:sda], si
        mov     [cs:sda + 2], ds
        pop     ds
        mov     ah, 30h                 ; AL major, AH minor
        int     21h
        mov     cx, ax                  ; CL major, CH minor

        push    ds
        les     dx, [list_of_lists]
        lds     si, [sda]
        mov     al, 20h
        mov     bx, 0500h
        int     DRIVER_SERVICE
        pop     ds

        ; Whether another redirector is installed already (DX = 1), for
        ; the host to pass the redirection list on to it.
        mov     ax, 1100h
        int     2Fh
        xor     dx, dx
        cmp     al, 0FFh
        jne     .attach
        inc     dx
.attach:
        les     di, [request]
        mov     al, [es:di + RQ_FIRST_DRIVE]
        add     [drive_letter], al
        mov     si, message_path
        mov     al, 20h
        xor     bx, bx
        int     DRIVER_SERVICE
        ; The host's message: the directory, or why there is none.
        push    ax
        push    bx
        mov     dx, message
        mov     ah, 09h
        int     21h
        pop     bx
        pop     ax
        or      ax, ax
        jz      .refused
        cmp     bx, 1                   ; an earlier driver's hook serves us too
        je      .resident

        mov     ax, 352Fh
        int     21h
        mov     [old_int2f], bx
        mov     [old_int2f + 2], es
        mov     dx, int2f_hook
        mov     ax, 252Fh
        int     21h

.resident:
        les     bx, [request]
        mov     word [es:bx + RQ_BREAK], resident_end
        mov     [es:bx + RQ_BREAK + 2], cs
        mov     word [es:bx + RQ_BPB], bpb_array
        mov     [es:bx + RQ_BPB + 2], cs
        jmp     .end

.no_host:
        mov     dx, no_host_message
        jmp     .not_loaded
.refused:
        mov     dx, refused_message
.not_loaded:
        mov     ah, 09h
        int     21h
        les     bx, [request]
        mov     byte [es:bx + 0Dh], 0   ; no units
        mov     word [es:bx + RQ_BREAK], 0
        mov     [es:bx + RQ_BREAK + 2], cs
.end:
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        ret

message:
        db      'VSHARE: drive '
drive_letter:
        db      'A: is the host directory '
message_path:
        db      '(none)', 13, 10, '$'
        ; The host writes the quoted directory and up to two lines of notes.
        times   400 - ($ - message_path) db 0
no_host_message:
        db      'VSHARE: no Vemlo-PC host here, not loaded', 13, 10, '$'
refused_message:
        db      'VSHARE: no host directory attached, not loaded', 13, 10, '$'
