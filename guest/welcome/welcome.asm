; The welcome disk: what the desktop program boots when no disk image is
; configured. The boot sector loads the page that follows it, clears the
; screen, shows how to give the program a DOS image and where the settings
; live, and waits for a key. The key restarts the machine through INT 19h,
; so a settings file edited meanwhile is read again.
        bits 16
        org 7C00h

PAGE_SECTORS equ 3
PAGE_ADDRESS equ 7E00h

boot:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 7C00h
        sti

        ; The page: sectors 2 to 4 of cylinder 0, head 0, of the boot drive.
        mov ax, 0200h | PAGE_SECTORS
        mov cx, 0002h
        xor dh, dh
        mov bx, PAGE_ADDRESS
        int 13h
        mov si, unreadable
        jc show

        mov ax, 0003h           ; 80 x 25 text, cleared
        int 10h
        mov si, PAGE_ADDRESS
show:
        lodsb
        or al, al
        jz wait_key
        cmp al, 1               ; the rest of the line in the highlight colour
        je highlight
        mov ah, 0Eh
        mov bx, 0007h
        int 10h
        jmp show
highlight:
        call print_highlighted
        jmp show

; Prints up to the end of the line (CR) in bright white, through the
; attribute writes, advancing the cursor itself.
print_highlighted:
        lodsb
        cmp al, 13
        je .done
        mov ah, 09h
        mov bx, 000Fh
        mov cx, 1
        int 10h
        mov ah, 03h
        xor bh, bh
        int 10h
        inc dl
        mov ah, 02h
        int 10h
        jmp print_highlighted
.done:
        dec si                  ; the CR is printed as usual
        ret

; Halts between the timer ticks while no key is waiting, so that the
; machine can idle.
wait_key:
        mov ah, 01h
        int 16h
        jnz restart
        sti
        hlt
        jmp wait_key
restart:
        xor ah, ah
        int 16h
        int 19h
        jmp wait_key

unreadable db "Vemlo-PC welcome disk: its page cannot be read.", 13, 10
        db "Press any key to restart.", 13, 10, 0

        times 510 - ($ - $$) db 0
        dw 0AA55h

; Sector 2 on: the page, NUL-terminated. A byte 1 shows the rest of its line
; highlighted.
page:
        db 1, "  Welcome to Vemlo-PC", 13, 10
        db 13, 10
        db "  This PC has no disk with an operating system yet. Give it a DOS disk", 13, 10
        db "  image (a raw floppy or hard-disk image file) in one of these ways:", 13, 10
        db 13, 10
        db 1, "  1. In the menu: File > Disk Drives, then Insert beside A: (a floppy", 13, 10
        db "     image) or C: (a hard-disk image). The choice is kept in the settings.", 13, 10
        db 13, 10
        db 1, "  2. On the command line:", 13, 10
        db "       VemloPC freedos.img", 13, 10
        db "     A floppy-sized image goes to drive A:, a larger one to drive C:,", 13, 10
        db "     for that run only.", 13, 10
        db 13, 10
        db 1, "  3. Drag the image file from the file manager onto this window.", 13, 10
        db "     It goes into drive A: (a larger one to C:) and is kept in the settings.", 13, 10
        db 13, 10
        db 1, "  4. In the settings file ~/.config/VemloCE/Vemlo-PC.conf:", 13, 10
        db "       [Disks]", 13, 10
        db "       DriveA=/home/me/images/freedos.img", 13, 10
        db "       DriveC=/home/me/images/hd.img", 13, 10
        db "     Without settings, DriveA.dsk in ~/.local/share/VemloCE/Vemlo-PC is", 13, 10
        db "     drive A: when it exists.", 13, 10
        db 13, 10
        db "  Press any key to restart: the settings are read again.", 0
        times 512 * (1 + PAGE_SECTORS) - ($ - $$) db 0

; The rest of a 160 KB single-sided disk.
        times 163840 - ($ - $$) db 0
