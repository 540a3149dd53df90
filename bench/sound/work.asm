; Guest work for the sound benchmark: arithmetic, memory and a string move in
; a loop that never ends (the runner's --seconds ends it). With TONE defined
; channel 2 plays 440 Hz all the while.
%include "../../guest/machine/testlib.inc"

        START
%ifdef TONE
        mov ax, 2712
        call tone_on
%endif
        mov di, buffer
.work:  mov cx, 64
.sum:   add ax, cx
        xor dx, ax
        mov [di], dx
        add di, 2
        and di, 0FFh
        add di, buffer
        loop .sum
        mov si, buffer
        mov di, buffer + 256
        mov cx, 64
        rep movsw
        mov di, buffer
        jmp .work

%include "../../guest/sound/sound.inc"

buffer: times 512 db 0
