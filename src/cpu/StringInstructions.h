// String instructions, single and repeated. Source DS:SI follows DataBase (and
// so a segment prefix); destination ES:DI always uses ExtraBase.
#pragma once

#include "cpu/ControlInstructions.h"
#include "cpu/Decode.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

using RepeatHandler = void (*)(CpuState&, uint32_t mode); // mode: 0 = REPNE, 1 = REP/REPE
extern const std::array<RepeatHandler, 256> RepeatTable;

template <bool Word> inline uint16_t StringStep(const CpuState& cpu) {
    return cpu.DF ? uint16_t(Word ? -2 : -1) : uint16_t(Word ? 2 : 1);
}

template <bool Word> inline uint16_t LoadElement(const uint8_t* p) {
    return Word ? LoadWord(p) : *p;
}

template <bool Word> inline void StoreElementThroughPath(CpuState& cpu, uint8_t* p, uint16_t v) {
    if constexpr (Word)
        Write16(cpu, p, v);
    else
        Write8(cpu, p, uint8_t(v));
}

template <bool Word> inline uint16_t Accumulator(CpuState& cpu) {
    return Word ? cpu.AX : cpu.AL();
}

// The comparison of CMPS and SCAS: operand 2 minus operand 1. Returns whether equal.
template <bool Word> inline bool CompareElements(CpuState& cpu, uint16_t op2, uint16_t op1) {
    RecordLazy(cpu, Word ? LAZY_SUB16 : LAZY_SUB8, uint32_t(op2) - op1, op1, op2);
    return op2 == op1;
}

template <bool Word> inline uint16_t InElement(CpuState& cpu) {
    const uint8_t lo = PortRead(cpu, cpu.DX);
    return Word ? uint16_t(lo | PortRead(cpu, uint16_t(cpu.DX + 1)) << 8) : lo;
}

template <bool Word> inline void OutElement(CpuState& cpu, uint16_t v) {
    PortWrite(cpu, cpu.DX, uint8_t(v));
    if constexpr (Word) PortWrite(cpu, uint16_t(cpu.DX + 1), uint8_t(v >> 8));
}

// ---- single forms ----
template <bool Word> void Movs(CpuState& cpu) {
    const uint16_t v = LoadElement<Word>(cpu.DataBase + cpu.SI);
    StoreElementThroughPath<Word>(cpu, cpu.ExtraBase + cpu.DI, v);
    const uint16_t d = StringStep<Word>(cpu);
    cpu.SI += d;
    cpu.DI += d;
}
template <bool Word> void Cmps(CpuState& cpu) {
    CompareElements<Word>(cpu, LoadElement<Word>(cpu.DataBase + cpu.SI),
                          LoadElement<Word>(cpu.ExtraBase + cpu.DI));
    const uint16_t d = StringStep<Word>(cpu);
    cpu.SI += d;
    cpu.DI += d;
}
template <bool Word> void Stos(CpuState& cpu) {
    StoreElementThroughPath<Word>(cpu, cpu.ExtraBase + cpu.DI, Accumulator<Word>(cpu));
    cpu.DI += StringStep<Word>(cpu);
}
template <bool Word> void Lods(CpuState& cpu) {
    const uint16_t v = LoadElement<Word>(cpu.DataBase + cpu.SI);
    if constexpr (Word)
        cpu.AX = v;
    else
        cpu.AL() = uint8_t(v);
    cpu.SI += StringStep<Word>(cpu);
}
template <bool Word> void Scas(CpuState& cpu) {
    CompareElements<Word>(cpu, Accumulator<Word>(cpu), LoadElement<Word>(cpu.ExtraBase + cpu.DI));
    cpu.DI += StringStep<Word>(cpu);
}
// INSW stores its two bytes through the byte write path.
template <bool Word> void Ins(CpuState& cpu) {
    const uint16_t v = InElement<Word>(cpu);
    uint8_t* p = cpu.ExtraBase + cpu.DI;
    Write8(cpu, p, uint8_t(v));
    if constexpr (Word) Write8(cpu, p + 1, uint8_t(v >> 8));
    cpu.DI += StringStep<Word>(cpu);
}
template <bool Word> void Outs(CpuState& cpu) {
    OutElement<Word>(cpu, LoadElement<Word>(cpu.DataBase + cpu.SI));
    cpu.SI += StringStep<Word>(cpu);
}

// ---- repeated forms ----

// A repeated instruction that ran count times (see CpuState::Repetitions).
// The run loop's checks count the repetitions too, so a quiet run ends at
// the block end to let them see these.
inline void CountRepetitions(CpuState& cpu, uint32_t count) {
    if (count <= 1) return;
    cpu.Repetitions += count - 1;
    EndQuietRun(cpu);
}

// Reports the bytes a repeated store wrote directly: keeps the mirror of the
// first 64 KB and hands anything at or above WriteBoundary to the block hook.
void FinishBlockStore(CpuState& cpu, uint32_t lowest, uint32_t highest);

// The inclusive byte range of count elements stored from ES:DI on.
template <bool Word>
inline void ReportStoredRange(CpuState& cpu, uint16_t startDi, uint32_t count) {
    constexpr uint32_t size = Word ? 2 : 1;
    const uint32_t es = uint32_t(LinearOf(cpu, cpu.ExtraBase));
    const uint32_t span = (count ? count - 1 : 0) * size;
    uint32_t lo, hi;
    if (!cpu.DF && startDi + span <= 0xFFFF) {
        lo = es + startDi;
        hi = lo + span + size - 1;
    } else if (cpu.DF && startDi >= span) {
        lo = es + startDi - span;
        hi = es + startDi + size - 1;
    } else { // DI wrapped inside the segment
        lo = es;
        hi = es + 0xFFFF + size - 1;
    }
    FinishBlockStore(cpu, lo, hi);
}

template <bool Word> void RepMovs(CpuState& cpu, uint32_t) {
    const uint16_t d = StringStep<Word>(cpu), startDi = cpu.DI;
    const uint32_t count = cpu.CX;
    // The stores land in guest memory, never in the register file, so the
    // bases and both offsets can stay in host registers for the whole loop.
    const uint8_t* ds = cpu.DataBase;
    uint8_t* es = cpu.ExtraBase;
    uint16_t si = cpu.SI, di = cpu.DI;
    for (uint32_t i = 0; i < count; ++i, si += d, di += d) {
        const uint16_t v = LoadElement<Word>(ds + si);
        if constexpr (Word)
            StoreWord(es + di, v);
        else
            es[di] = uint8_t(v);
    }
    cpu.SI = si;
    cpu.DI = di;
    cpu.CX = 0;
    CountRepetitions(cpu, count);
    ReportStoredRange<Word>(cpu, startDi, count);
}

template <bool Word> void RepStos(CpuState& cpu, uint32_t) {
    const uint16_t d = StringStep<Word>(cpu), startDi = cpu.DI;
    const uint32_t count = cpu.CX;
    const uint16_t v = Accumulator<Word>(cpu);
    uint8_t* es = cpu.ExtraBase;
    uint16_t di = cpu.DI;
    for (uint32_t i = 0; i < count; ++i, di += d) {
        if constexpr (Word)
            StoreWord(es + di, v);
        else
            es[di] = uint8_t(v);
    }
    cpu.DI = di;
    cpu.CX = 0;
    CountRepetitions(cpu, count);
    ReportStoredRange<Word>(cpu, startDi, count);
}

template <bool Word> void RepIns(CpuState& cpu, uint32_t) {
    const uint16_t d = StringStep<Word>(cpu), startDi = cpu.DI;
    const uint32_t count = cpu.CX;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t v = InElement<Word>(cpu);
        uint8_t* p = cpu.ExtraBase + cpu.DI;
        if constexpr (Word)
            StoreWord(p, v);
        else
            *p = uint8_t(v);
        cpu.DI += d;
    }
    cpu.CX = 0;
    CountRepetitions(cpu, count);
    ReportStoredRange<Word>(cpu, startDi, count);
}

template <bool Word> void RepLods(CpuState& cpu, uint32_t) {
    CountRepetitions(cpu, cpu.CX);
    for (; cpu.CX; --cpu.CX)
        Lods<Word>(cpu);
}

template <bool Word> void RepOuts(CpuState& cpu, uint32_t) {
    CountRepetitions(cpu, cpu.CX);
    for (; cpu.CX; --cpu.CX)
        Outs<Word>(cpu);
}

// CMPS and SCAS stop early on a mismatch (REPE) or a match (REPNE). With CX = 0
// nothing at all happens, flags included.
template <bool Word, bool WithSource> void RepCompare(CpuState& cpu, uint32_t mode) {
    const uint16_t d = StringStep<Word>(cpu);
    const uint16_t before = cpu.CX;
    while (cpu.CX) {
        const uint16_t op1 = LoadElement<Word>(cpu.ExtraBase + cpu.DI);
        const uint16_t op2 =
            WithSource ? LoadElement<Word>(cpu.DataBase + cpu.SI) : Accumulator<Word>(cpu);
        const bool equal = CompareElements<Word>(cpu, op2, op1);
        cpu.ZF = equal;
        if constexpr (WithSource) cpu.SI += d;
        cpu.DI += d;
        --cpu.CX;
        if (equal != (mode != 0)) break;
    }
    CountRepetitions(cpu, uint16_t(before - cpu.CX));
}
template <bool Word> void RepCmps(CpuState& cpu, uint32_t mode) {
    RepCompare<Word, true>(cpu, mode);
}
template <bool Word> void RepScas(CpuState& cpu, uint32_t mode) {
    RepCompare<Word, false>(cpu, mode);
}

} // namespace vemlo
