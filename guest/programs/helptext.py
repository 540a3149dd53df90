#!/usr/bin/env python3
"""Writes helptext.h for hello.c: 600 lines of made-up help text."""
import sys

words = ("assemble source output listing symbol table section segment label macro include "
         "define option error warning pass offset address byte word far near").split()
lines = []
r = 12345
for i in range(600):
    n = []
    for k in range(6 + i % 5):
        r = (r * 1103515245 + 12345) & 0x7FFFFFFF
        n.append(words[(r >> 16) % len(words)])
    lines.append(f'    "{i:03d} {" ".join(n)}",')
with open(sys.argv[1], "w") as f:
    f.write("char *help[] = {\n" + "\n".join(lines) + "\n    0};\n")
