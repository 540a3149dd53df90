; Bursts for the latency benchmark: BURSTS times 100 ms of 440 Hz on channel 2
; and 400 ms of silence, long enough for the speaker to fall silent, so that
; every tone starts a new burst; then the machine shuts down.
%include "../../guest/machine/testlib.inc"

BURSTS equ 20

        START
        call clock_start
        mov cx, BURSTS
.burst: mov ax, 2712
        call tone_on
        mov ax, 100
        call wait_ms
        call speaker_off
        mov ax, 400
        call wait_ms
        loop .burst
        PASS

%include "../../guest/sound/sound.inc"
