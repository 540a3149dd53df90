/*
 * Pairs conditions on a parsed VectorCase with a Treatment, so that main settles before a run
 * whether to skip the case or loosen its comparison. The conditions read the instruction bytes,
 * the initial registers and the metadata status, not the expected final state. ParseCase must have
 * set Opcode and Reg, and the caller must have copied Status from the metadata, before a row is
 * asked. main walks the rows in order and stops at the first Skip, so their order decides which
 * rows count a case that fits several.
 */
#include "vemlo-cpu-tests/Differences.h"

#include "cpu/CpuState.h"

#include <array>

namespace vemlo::cputests {

namespace {

// The 8086 decides the high digit of DAA and DAS on AL as it was on entry
// (above 99h, or above 9Fh when AF is set); here it is decided on AL after the
// low-digit step (at least A0h).
bool DecimalHighTestDiffers(const VectorCase& c, bool subtract) {
    const uint8_t al = uint8_t(c.Initial.Regs[AX]);
    const uint16_t flags = c.Initial.Regs[FLAGS];
    const bool cf = flags & FLAG_CF, af = flags & FLAG_AF;
    const bool low = af || (al & 0x0F) > 9;
    // The step wraps at 8 bits and its carry is dropped. DAA with AL=FAh and CF and AF clear gives
    // 00h, so the high step is not taken here, while the chip takes it because FAh is above 99h.
    // With AL=9Ah the result is A0h and both tests hold.
    const uint8_t after = low ? uint8_t(subtract ? al - 6 : al + 6) : al;
    const bool here = cf || after >= 0xA0;
    const bool chip = cf || al > (af ? 0x9F : 0x99);
    return here != chip;
}

bool AsciiAdjustTaken(const VectorCase& c) {
    const uint8_t al = uint8_t(c.Initial.Regs[AX]);
    return (c.Initial.Regs[FLAGS] & FLAG_AF) || (al & 0x0F) > 9;
}

// The effective offset of a memory ModR/M operand, from the initial registers.
uint16_t EffectiveOffset(const VectorCase& c, size_t modrmAt) {
    const auto& r = c.Initial.Regs;
    const uint8_t m = c.Bytes[modrmAt];
    const int mod = m >> 6, rm = m & 7;
    auto byteAt = [&](size_t i) { return i < c.Bytes.size() ? c.Bytes[i] : uint8_t(0x90); };
    // Sums are cut to 16 bits because offsets wrap: BX=FFF0h with SI=000Eh gives FFFEh, and a mod
    // 1 displacement of 01h makes it FFFFh.
    const uint16_t bases[8] = {uint16_t(r[BX] + r[SI]),
                               uint16_t(r[BX] + r[DI]),
                               uint16_t(r[BP] + r[SI]),
                               uint16_t(r[BP] + r[DI]),
                               r[SI],
                               r[DI],
                               r[BP],
                               r[BX]};
    // Mod 0 with rm 6 is a bare 16-bit address, not [BP], so it must leave before the base table
    // is used.
    if (mod == 0 && rm == 6) return uint16_t(byteAt(modrmAt + 1) | byteAt(modrmAt + 2) << 8);
    uint16_t ea = bases[rm];
    if (mod == 1) ea = uint16_t(ea + int8_t(byteAt(modrmAt + 1)));
    if (mod == 2) ea = uint16_t(ea + (byteAt(modrmAt + 1) | byteAt(modrmAt + 2) << 8));
    return ea;
}

// Below 40h the low three bits give the form: 1 and 3 are the word forms with a ModRM byte. LEA
// (8Dh) is absent because it computes an address without reading memory.
bool HasWordModRmOperand(uint8_t op) {
    if (op < 0x40) return (op & 7) == 1 || (op & 7) == 3;
    switch (op) {
    case 0x81:
    case 0x83:
    case 0x85:
    case 0x87:
    case 0x89:
    case 0x8B:
    case 0x8C:
    case 0x8E:
    case 0x8F:
    case 0xC4:
    case 0xC5:
    case 0xC7:
    case 0xD1:
    case 0xD3:
    case 0xF7:
    case 0xFF:
        return true;
    default:
        return false;
    }
}

// MOV AX,[addr] and MOV [addr],AX carry their offset in the two bytes after
// the opcode, with no ModRM byte.
bool IsWordDirectAddressMove(uint8_t op) {
    return op == 0xA1 || op == 0xA3;
}

bool WordOperandAtSegmentEnd(const VectorCase& c) {
    // The first byte equal to Opcode is the opcode itself, since ParseCase skipped the prefixes
    // before it. Without a match, at ends at the size and the checks below return false.
    size_t at = 0;
    while (at < c.Bytes.size() && c.Bytes[at] != c.Opcode)
        ++at;
    if (IsWordDirectAddressMove(c.Opcode))
        return at + 2 < c.Bytes.size() && (c.Bytes[at + 1] | c.Bytes[at + 2] << 8) == 0xFFFF;
    if (!HasWordModRmOperand(c.Opcode) || at + 1 >= c.Bytes.size()) return false;
    if ((c.Bytes[at + 1] >> 6) == 3) return false;
    return EffectiveOffset(c, at + 1) == 0xFFFF;
}

bool HasRepeatPrefix(const VectorCase& c) {
    for (uint8_t b : c.Bytes) {
        // Stopping at the opcode keeps operand bytes out: in F7h F3h (DIV BX) the F3h is the ModRM
        // byte, not a repeat prefix.
        if (b == c.Opcode) break;
        if (b == 0xF2 || b == 0xF3) return true;
    }
    return false;
}

bool IsShiftByCl(const VectorCase& c) {
    return c.Opcode == 0xD2 || c.Opcode == 0xD3;
}
uint8_t Cl(const VectorCase& c) {
    return uint8_t(c.Initial.Regs[CX]);
}

// The array size must equal the number of rows: a larger one would leave rows with a null Applies.
const std::array<Difference, 15> TABLE = {{
    {"60h-6Fh, C0h, C1h, C8h, C9h",
     "80186 instructions here; the 8086 runs them as aliases of other opcodes",
     [](const VectorCase& c) {
         return (c.Opcode >= 0x60 && c.Opcode <= 0x6F) || c.Opcode == 0xC0 || c.Opcode == 0xC1 ||
                c.Opcode == 0xC8 || c.Opcode == 0xC9;
     },
     Treatment::Skip},
    {"0Fh", "undefined here (interrupt 6); the 8086 pops CS",
     [](const VectorCase& c) { return c.Opcode == 0x0F; }, Treatment::Skip},
    {"8Ch and 8Eh with reg 4-7", "undefined here (interrupt 6); the 8086 aliases ES-DS",
     [](const VectorCase& c) { return (c.Opcode == 0x8C || c.Opcode == 0x8E) && c.Reg >= 4; },
     Treatment::Skip},
    {"D8h-DFh", "coprocessor escapes enter interrupt 7 here; the 8086 only reads the operand",
     [](const VectorCase& c) { return c.Opcode >= 0xD8 && c.Opcode <= 0xDF; }, Treatment::Skip},
    {"D2h, D3h with CL >= 32", "shift and rotate counts are masked to 5 bits here",
     [](const VectorCase& c) { return IsShiftByCl(c) && Cl(c) >= 32; }, Treatment::Skip},
    {"D2h, D3h ROL/ROR by a non-zero multiple of the width",
     "the count masks to 0 and nothing changes, CF included; the 8086 rotates and sets CF",
     [](const VectorCase& c) {
         const uint8_t width = c.Opcode == 0xD2 ? 8 : 16;
         // Reg 0 and 1 are ROL and ROR. The counts that match are 8, 16 and 24 for the byte form
         // and 16 for the word form.
         return IsShiftByCl(c) && c.Reg <= 1 && Cl(c) != 0 && Cl(c) % width == 0 && Cl(c) < 32;
     },
     Treatment::Skip},
    {"D2h, D3h with CL other than 1 (OF)",
     "OF keeps its value for counts other than 1 here; the 8086 leaves the OF of its last "
     "single-bit step",
     [](const VectorCase& c) { return IsShiftByCl(c) && Cl(c) != 1; }, Treatment::IgnoreFlags,
     FLAG_OF},
    {"27h, 2Fh where the high-digit tests differ",
     "DAA and DAS decide the high digit on AL after the low-digit step (at least A0h); the 8086 "
     "on AL as it was (above 99h, or 9Fh with AF)",
     [](const VectorCase& c) {
         return (c.Opcode == 0x27 || c.Opcode == 0x2F) &&
                DecimalHighTestDiffers(c, c.Opcode == 0x2F);
     },
     Treatment::Skip},
    {"37h with AL >= FAh, 3Fh with AL < 6 (adjusting)",
     "AAA and AAS carry the low-digit step into AH as well (AX +/- 106h); the 8086 adds or "
     "subtracts 1 only",
     [](const VectorCase& c) {
         // AAA with AX=00FAh gives 0200h when 106h is added, but the 8086 ends with AH=1. AAS
         // borrows in the same way below 6, where only AF can trigger the adjustment.
         const uint8_t al = uint8_t(c.Initial.Regs[AX]);
         return AsciiAdjustTaken(c) &&
                ((c.Opcode == 0x37 && al >= 0xFA) || (c.Opcode == 0x3F && al < 6));
     },
     Treatment::Skip},
    {"D4h 00h",
     "AAM 0 enters interrupt 0 with the flags unchanged; the 8086 first sets SF, ZF "
     "and PF from AL",
     [](const VectorCase& c) { return c.Opcode == 0xD4 && c.Bytes.back() == 0; }, Treatment::Skip},
    {"F6h/F7h reg 4-7 under F2h/F3h",
     "a repeat prefix before a non-string instruction is ignored; the 8086 negates the result",
     [](const VectorCase& c) {
         return (c.Opcode == 0xF6 || c.Opcode == 0xF7) && c.Reg >= 4 && HasRepeatPrefix(c);
     },
     Treatment::Skip},
    {"word operand at offset FFFFh",
     "its high byte comes from the next linear address (segment base + 10000h); the 8086 wraps "
     "to offset 0",
     WordOperandAtSegmentEnd, Treatment::Skip},
    {"instruction crossing offset FFFFh of CS",
     "an instruction-stream word at offset FFFFh takes its high byte from the next linear "
     "address; the 8086 wraps IP",
     [](const VectorCase& c) { return c.Initial.Regs[IP] + c.Bytes.size() > 0x10000; },
     Treatment::Skip},
    {"F6h/F7h reg 6-7 and D4h ending in interrupt 0",
     "the flags image pushed by a divide error holds flags the chip leaves undefined: compare "
     "it under the mask",
     [](const VectorCase& c) {
         // The row also matches cases without a divide error; Compare applies the mask only when
         // SP ended 6 lower, after three pushes.
         return ((c.Opcode == 0xF6 || c.Opcode == 0xF7) && c.Reg >= 6) || c.Opcode == 0xD4;
     },
     Treatment::MaskPushedFlags},
    {"non-normal metadata entries",
     "alias, undefined, undocumented, coprocessor and prefix entries describe no documented "
     "behaviour",
     [](const VectorCase& c) { return c.Status != "normal"; }, Treatment::Skip},
}};

} // namespace

std::span<const Difference> DifferenceTable() {
    return TABLE;
}

} // namespace vemlo::cputests
