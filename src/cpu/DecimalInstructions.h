// Decimal adjustments. Each brings the flags up to date first and works on AL
// as it was on entry.
#pragma once

#include "cpu/CpuMemory.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

// Writes ZF, SF and PF directly and leaves the other flags alone. Callers run EvaluateFlags first,
// so that no pending lazy result can replace these values later.
inline void SetResultFlags8(CpuState& cpu, uint8_t v) {
    cpu.ZF = v == 0;
    cpu.SF = (v & 0x80) != 0;
    cpu.PF = ParityTable[v];
}

inline void Daa(CpuState& cpu) {
    EvaluateFlags(cpu);
    uint8_t al = cpu.AL();
    if (cpu.AF || (al & 0x0F) > 9) {
        al = uint8_t(al + 6);
        cpu.AF = 1;
    } else {
        cpu.AF = 0;
    }
    if (cpu.CF || al >= 0xA0) {
        al = uint8_t(al + 0x60);
        cpu.CF = 1;
    }
    cpu.AL() = al;
    cpu.LazyResult = al;
    cpu.LazyKind = LAZY_LOGIC8;
}

inline void Das(CpuState& cpu) {
    EvaluateFlags(cpu);
    uint8_t al = cpu.AL();
    uint32_t borrow = 0;
    if (cpu.AF || (al & 0x0F) > 9) {
        borrow = cpu.CF || al < 6;
        al = uint8_t(al - 6);
        cpu.AF = 1;
    } else {
        cpu.AF = 0;
    }
    if (cpu.CF || al >= 0xA0) {
        al = uint8_t(al - 0x60);
        borrow = 1;
    }
    cpu.CF = borrow;
    cpu.AL() = al;
    cpu.LazyResult = al;
    cpu.LazyKind = LAZY_LOGIC8;
}

// With AF clear and a low digit up to 9, only the high half of AL is cleared and AH stays.
// Otherwise the adjustment by 6 also carries or borrows into AH on top of the usual 1: adding with
// AH = 0 and AL = FCh gives AL = 2 and AH = 2.
template <bool Subtract> inline void AsciiAdjust(CpuState& cpu) {
    EvaluateFlags(cpu);
    const uint8_t al = cpu.AL();
    if (!cpu.AF && (al & 0x0F) <= 9) {
        cpu.AL() = al & 0x0F;
        cpu.CF = cpu.AF = 0;
        return;
    }
    if constexpr (Subtract) {
        cpu.AL() = uint8_t(al - 6) & 0x0F;
        cpu.AH() = uint8_t(cpu.AH() - 1 - (al < 6 ? 1 : 0));
    } else {
        cpu.AL() = uint8_t(al + 6) & 0x0F;
        cpu.AH() = uint8_t(cpu.AH() + 1 + (al >= 0xFA ? 1 : 0));
    }
    cpu.CF = cpu.AF = 1;
}

inline void Aaa(CpuState& cpu) {
    AsciiAdjust<false>(cpu);
}
inline void Aas(CpuState& cpu) {
    AsciiAdjust<true>(cpu);
}

inline void Aam(CpuState& cpu) {
    const uint8_t base = Fetch8(cpu);
    EvaluateFlags(cpu);
    // The base has been fetched by now, so the interrupt is entered with IP past the whole
    // instruction, and AX is unchanged.
    if (base == 0) return EnterInterrupt(cpu, DIVIDE_ERROR_VECTOR);
    const uint8_t al = cpu.AL();
    cpu.AH() = al / base;
    cpu.AL() = al % base;
    SetResultFlags8(cpu, cpu.AL());
}

inline void Aad(CpuState& cpu) {
    const uint8_t base = Fetch8(cpu);
    EvaluateFlags(cpu);
    // The inverse of Aam: AH = 6, AL = 3 and base 10 give 63. Larger sums keep their low 8 bits,
    // and a base of 0 leaves AL as it was.
    cpu.AL() = uint8_t(cpu.AL() + cpu.AH() * base);
    cpu.AH() = 0;
    SetResultFlags8(cpu, cpu.AL());
}

} // namespace vemlo
