#!/usr/bin/env python3
"""Packs a DOS .COM program into a self-unpacking EXE.

    pack.py STUB.BIN PROGRAM.COM PACKED.EXE

STUB.BIN is unpack.asm assembled; the EXE's load image is the stub followed
by the program's bytes packed as the stub reads them (see unpack.asm), so the
program unpacks itself in place when it starts, as packed DOS programs do.
"""
import sys

WINDOW = 0x0FFF  # farthest a repeat reaches back
SHORTEST, LONGEST = 3, 18
# The 64 KB segment the program unpacks into, less the PSP and its stack.
LARGEST_PROGRAM = 0xFF00 - 0x100


def pack(data):
    """Tokens as the stub reads them: flag words, each before its 16 tokens."""
    out = bytearray()
    flags, count, tokens = 0, 0, bytearray()

    def token(is_byte, payload):
        nonlocal flags, count, tokens
        flags = (flags << 1) | (1 if is_byte else 0)
        tokens += payload
        count += 1
        if count == 16:
            flush()

    def flush():
        nonlocal flags, count, tokens
        if count == 0:
            return
        flags <<= 16 - count
        out.extend(flags.to_bytes(2, "little"))
        out.extend(tokens)
        flags, count, tokens = 0, 0, bytearray()

    # The last places each three-byte string began, newest last.
    seen = {}
    i = 0
    while i < len(data):
        best_len, best_dist = 0, 0
        key = bytes(data[i:i + SHORTEST])
        for start in reversed(seen.get(key, [])[-64:]):
            dist = i - start
            if dist > WINDOW:
                break
            n = 0
            while n < LONGEST and i + n < len(data) and data[start + n] == data[i + n]:
                n += 1
            if n > best_len:
                best_len, best_dist = n, dist
                if n == LONGEST:
                    break
        step = best_len if best_len >= SHORTEST else 1
        if step == 1:
            token(True, data[i:i + 1])
        else:
            word = (best_len - SHORTEST) << 12 | best_dist
            token(False, word.to_bytes(2, "little"))
        for k in range(i, i + step):
            if k + SHORTEST <= len(data):
                seen.setdefault(bytes(data[k:k + SHORTEST]), []).append(k)
        i += step
    token(False, b"\0\0")  # the end
    flush()
    return bytes(out)


def exe(image):
    """An EXE header (no relocations) before image; the stack and the room
    the stub moves itself into lie above the 64 KB at the PSP."""
    size = 32 + len(image)
    image_paras = (len(image) + 15) // 16
    stack_segment = 0x1000 + image_paras + 1  # above the moved copy
    words = [
        0x5A4D,  # MZ
        size % 512,
        (size + 511) // 512,
        0,  # relocations
        2,  # header paragraphs
        stack_segment + 0x10 - image_paras,  # paragraphs needed beyond the image
        0xFFFF,  # as much as there is, as a .COM gets
        stack_segment,
        0x100,  # SP
        0,  # checksum
        0,  # IP
        0,  # CS
        0x1C,  # relocation table
        0,  # overlay
    ]
    header = b"".join(w.to_bytes(2, "little") for w in words)
    return header + bytes(32 - len(header)) + image


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    stub_path, program_path, out_path = sys.argv[1:]
    stub = bytearray(open(stub_path, "rb").read())
    program = open(program_path, "rb").read()
    if not program or len(program) > LARGEST_PROGRAM:
        sys.exit(f"pack.py: {program_path}: a .COM program of 1 to {LARGEST_PROGRAM} bytes")
    packed = pack(program)
    image = stub + packed
    if len(image) > 0xFFF0:
        sys.exit(f"pack.py: {program_path}: packs into more than 64 KB")
    stub[3:5] = len(image).to_bytes(2, "little")  # image_bytes
    with open(out_path, "wb") as f:
        f.write(exe(bytes(stub) + packed))


if __name__ == "__main__":
    main()
