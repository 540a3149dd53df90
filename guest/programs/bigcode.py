#!/usr/bin/env python3
"""Writes bigcode.c: a compiled program that touches much code, 560 small
functions of made-up arithmetic, each run in turn many times, as a large
program's many paths are (about 53 KB of code)."""
import sys

FUNCTIONS = 560
out = ["/* Written by bigcode.py. */", "#include <stdio.h>", "", "unsigned state;"]
r = 7
for i in range(FUNCTIONS):
    r = (r * 1103515245 + 12345) & 0x7FFFFFFF
    a, b, c = (r >> 4) % 97 + 1, (r >> 11) % 13 + 1, (r >> 17) % 7
    out.append(f"unsigned f{i}(x) unsigned x;")
    out.append("{")
    out.append(f"    unsigned y = x * {a} + {b};")
    out.append(f"    if (y & {1 << c}) y ^= x >> {c + 1}; else y += state;")
    out.append(f"    state = state * 3 + (y >> {b % 8});")
    out.append("    return y;")
    out.append("}")
out.append("typedef unsigned (*fn)();")
out.append("fn table[] = {" + ", ".join(f"f{i}" for i in range(FUNCTIONS)) + "};")
out.append("""
int main()
{
    unsigned x = 1;
    int round, i;
    for (round = 0; round < 400; round++)
        for (i = 0; i < %d; i++)
            x = table[(i * 37 + round) %% %d](x);
    printf("bigcode: %%x %%x\\n", x, state);
    return 0;
}""" % (FUNCTIONS, FUNCTIONS))
with open(sys.argv[1], "w") as f:
    f.write("\n".join(out) + "\n")
