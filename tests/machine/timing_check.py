"""Checks the timing guest's lines (name, chunks, ticks) against the clocks
the timing tables give a pass of each loop on the preset's processor, within
10 %. A BIOS tick is 65536 / 1 193 180 s: 262 104 clocks of the 8088 at
4.772 MHz, 439 403 of the 80286 at 8 MHz.

The expected clocks, row by row of the tables (a pass is one instruction
of the loop body, then DEC CX and a taken JNZ; fetch: an instruction that
does not jump takes at least 4 clocks a byte on the 8088, 1 on the 80286):

  8088                          table  with fetch
  register  ADD AX,DX   3        3      8 (2 bytes)
            DEC CX      2        2      4 (1 byte)
            JNZ taken  16       16     16              -> 21, 28
  mul       MUL BL     73 (70-77)      73              -> 91, 93
  div       DIV BL     85 (80-90)      85              -> 103, 105
  memory    ADD [BX],AX 16 + 5 (EA) + 8 (two words on the 8-bit bus) = 29
                                                       -> 47, 49
  jump      JMP SHORT  15                              -> 33, 35
  move64k   2 x (REP prefix 2 + 9 + 17 x 32768)        = 1 114 134

  80286                                   (fetch never adds here)
  register  2 + 2 + JNZ taken 8           = 12
  mul       MUL BL 13 + 2 + 8             = 23
  div       DIV BL 14 + 2 + 8             = 24
  memory    ADD [BX],AX 7 + 2 + 8         = 17
  jump      JMP SHORT 8 + 2 + 8           = 18
  move64k   2 x (5 + 4 x 32768)           = 262 154
"""
import sys

CLOCKS_PER_TICK = {"xt": 4772000 * 65536 / 1193180, "at": 8000000 * 65536 / 1193180}
EXPECTED = {
    "xt": {"register": 28, "mul": 93, "div": 105, "memory": 49, "jump": 35, "move64k": 1114134},
    "at": {"register": 12, "mul": 23, "div": 24, "memory": 17, "jump": 18, "move64k": 262154},
}
PASSES = {"move64k": 1}  # per chunk; the others 65535

preset = sys.argv[1]
seen = {}
for line in sys.stdin:
    name, chunks, ticks = line.split()
    passes = int(chunks) * PASSES.get(name, 65535)
    seen[name] = int(ticks) * CLOCKS_PER_TICK[preset] / passes
failed = False
for name, expected in EXPECTED[preset].items():
    measured = seen.get(name)
    ok = measured is not None and abs(measured - expected) <= expected / 10
    print(f"{name}: {measured if measured is None else round(measured, 2)} clocks a pass, "
          f"tables {expected}: {'ok' if ok else 'FAILED'}")
    failed |= not ok
sys.exit(1 if failed else 0)
