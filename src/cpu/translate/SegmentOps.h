// The operations of the instructions compiled 16-bit code uses around far
// data and far calls: moves of segment registers, LES and LDS, the flags word
// on the stack, the far transfers, INT n, the indirect near transfers and
// the repeated string instructions. Each does what the interpreter's handler does, from
// the operands decoded once; a segment register changed inside a block takes
// effect at once, since every operation reads its base from CpuState.
#pragma once

#include "cpu/StringInstructions.h"
#include "cpu/translate/BlockOps.h"

namespace vemlo {

// ---- segment registers ----

// 8C: MOV r/m16, Sreg (Reg the segment register).
inline uint32_t MovRegSegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.Words[op.Rm] = cpu.SegmentRegisters[op.Reg];
    return RunNext(cpu, op, block);
}
template <int Form>
uint32_t MovMemSegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    uint8_t* p = MemoryOperand<Form>(cpu, op);
    Write16(cpu, p, cpu.SegmentRegisters[op.Reg]);
    return AfterStore(cpu, op, block, p);
}
// 8E: MOV Sreg, r/m16 for ES, SS and DS (loading CS is the interpreter's).
inline uint32_t MovSegRegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    SetSegment(cpu, SegmentIndex(op.Reg), cpu.Words[op.Rm]);
    return RunNext(cpu, op, block);
}
template <int Form>
uint32_t MovSegMemOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    SetSegment(cpu, SegmentIndex(op.Reg), LoadWord(MemoryOperand<Form>(cpu, op)));
    return RunNext(cpu, op, block);
}
inline uint32_t PushSegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushWord(cpu, cpu.SegmentRegisters[op.Reg]);
    return AfterPush(cpu, op, block);
}
inline uint32_t PopSegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    SetSegment(cpu, SegmentIndex(op.Reg), PopWord(cpu));
    return RunNext(cpu, op, block);
}
// C4, C5 with a memory operand: the pointer's offset into Reg, its segment
// into ES or DS (Imm); the second word's offset wraps in the segment.
template <int Form>
uint32_t LoadFarOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint16_t offset = EffectiveOffset<Form>(cpu, op);
    const uint8_t* base = cpu.*op.Base;
    const uint16_t target = LoadWord(base + offset);
    const uint16_t segment = LoadWord(base + uint16_t(offset + 2));
    cpu.Words[op.Reg] = target;
    SetSegment(cpu, SegmentIndex(op.Imm), segment);
    return RunNext(cpu, op, block);
}

// ---- the accumulator's sign, PUSH r/m ----

inline uint32_t CbwOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.AX = uint16_t(int16_t(int8_t(cpu.AL())));
    return RunNext(cpu, op, block);
}
inline uint32_t CwdOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.DX = (cpu.AX & 0x8000) ? 0xFFFF : 0;
    return RunNext(cpu, op, block);
}
template <int Form>
uint32_t PushMemOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushWord(cpu, LoadWord(MemoryOperand<Form>(cpu, op)));
    return AfterPush(cpu, op, block);
}

// ---- the flags word ----

inline uint32_t PushfOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushWord(cpu, BuildFlagsWord(cpu));
    return AfterPush(cpu, op, block);
}
// POPF goes on in the block unless it enables interrupts (the run loop must
// look at them after it, as it does at a block end) or traces, which the
// interpreter's handler does with the instruction after it (Handler).
inline uint32_t PopfOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    if (cpu.TF || (LoadWord(cpu.StackBase + cpu.SP) & FLAG_TF) != 0) [[unlikely]]
        return InterpretLastPushing<0>(cpu, op, block);
    const uint32_t interruptsWereOn = cpu.IF;
    LoadFlagsWord(cpu, PopWord(cpu));
    if (cpu.IF > interruptsWereOn) {
        EndQuietRun(cpu);
        return EndAfter(cpu, op);
    }
    return RunNext(cpu, op, block);
}

// ---- far transfers: each ends its block (Imm the offset, Disp the segment) ----

inline uint32_t JumpFarOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    SetSegment(cpu, SEG_CS, op.Disp);
    cpu.IP = op.Imm;
    return op.Counted;
}
// The pushes of a far call or an indirect one, checked as a near call's.
inline void PushReturn(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block, bool far) {
    if (far) {
        PushWord(cpu, cpu.SegmentRegisters[SEG_CS]);
        StoreHitsCode(cpu, cpu.StackBase + cpu.SP, block);
    }
    PushWord(cpu, op.NextIp);
    StoreHitsCode(cpu, cpu.StackBase + cpu.SP, block);
}
inline uint32_t CallFarOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushReturn(cpu, op, block, true);
    return JumpFarOp(cpu, op, block);
}
// RETF with Imm bytes to release.
inline uint32_t RetFarOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = PopWord(cpu);
    SetSegment(cpu, SEG_CS, PopWord(cpu));
    cpu.SP += op.Imm;
    return op.Counted;
}

// INT n (Imm the vector) as the interpreter's handler does it, into a native
// service or through the vector; what it stores is its pushes.
inline uint32_t IntOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t interruptsWereOn = cpu.IF;
    const StoresBefore before(cpu);
    cpu.IP = op.NextIp;
    SoftwareInterrupt(cpu, uint8_t(op.Imm));
    StoresReachedCode<HandlerStores::Stack>(cpu, block, before);
    return EndAfterLast(cpu, op, interruptsWereOn);
}

// ---- indirect near transfers (FF members 2 and 4) ----

inline uint32_t JumpRegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = cpu.Words[op.Rm];
    return op.Counted;
}
template <int Form> uint32_t JumpMemOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = LoadWord(MemoryOperand<Form>(cpu, op));
    return op.Counted;
}
// The target is read before the return address is pushed (CALL SP calls
// the old SP).
inline uint32_t CallRegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint16_t target = cpu.Words[op.Rm];
    PushReturn(cpu, op, block, false);
    cpu.IP = target;
    return op.Counted;
}
template <int Form>
uint32_t CallMemOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint16_t target = LoadWord(MemoryOperand<Form>(cpu, op));
    PushReturn(cpu, op, block, false);
    cpu.IP = target;
    return op.Counted;
}

// ---- JCXZ, CLI, CLD, STD ----

inline uint32_t JcxzOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = cpu.CX == 0 ? op.Imm : op.NextIp;
    return op.Counted;
}
template <uint32_t CpuState::*Flag, uint32_t Value>
uint32_t SetFlagOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.*Flag = Value;
    return RunNext(cpu, op, block);
}

// ---- string instructions, once (the source through Base) ----

template <bool Word>
uint32_t MovsOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint16_t v = LoadElement<Word>(cpu.*op.Base + cpu.SI);
    uint8_t* p = cpu.ExtraBase + cpu.DI;
    StoreElementThroughPath<Word>(cpu, p, v);
    const uint16_t d = StringStep<Word>(cpu);
    cpu.SI += d;
    cpu.DI += d;
    return AfterStore(cpu, op, block, p);
}
template <bool Word>
uint32_t StosOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    uint8_t* p = cpu.ExtraBase + cpu.DI;
    StoreElementThroughPath<Word>(cpu, p, Accumulator<Word>(cpu));
    cpu.DI += StringStep<Word>(cpu);
    return AfterStore(cpu, op, block, p);
}
template <bool Word>
uint32_t LodsOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint16_t v = LoadElement<Word>(cpu.*op.Base + cpu.SI);
    if constexpr (Word)
        cpu.AX = v;
    else
        cpu.AL() = uint8_t(v);
    cpu.SI += StringStep<Word>(cpu);
    return RunNext(cpu, op, block);
}
template <bool Word>
uint32_t CmpsOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    CompareElements<Word>(cpu, LoadElement<Word>(cpu.*op.Base + cpu.SI),
                          LoadElement<Word>(cpu.ExtraBase + cpu.DI));
    const uint16_t d = StringStep<Word>(cpu);
    cpu.SI += d;
    cpu.DI += d;
    return RunNext(cpu, op, block);
}
template <bool Word>
uint32_t ScasOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    CompareElements<Word>(cpu, Accumulator<Word>(cpu), LoadElement<Word>(cpu.ExtraBase + cpu.DI));
    cpu.DI += StringStep<Word>(cpu);
    return RunNext(cpu, op, block);
}

// ---- repeated string instructions ----

// F2 or F3 (Imm the mode: 0 REPNE, 1 REP and REPE) before MOVS, CMPS, STOS,
// LODS or SCAS, run whole as the interpreter runs them (the repetitions
// counted in Repetitions, the stores reported as one range), with the source
// through Base. The stores are checked as the interpreter's string stores
// are: the blocks they overlap compare their code again, and the block ends
// if they reached its own code.
template <RepeatHandler Repeat, bool Stores>
uint32_t RepStringOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const StoresBefore before(cpu);
    const bool overridden = op.Base != &CpuState::DataBase;
    if (overridden) cpu.DataBase = cpu.*op.Base;
    Repeat(cpu, op.Imm);
    if (overridden) RestoreDataBases(cpu);
    if constexpr (Stores) {
        if (StoresReachedCode<HandlerStores::Destination>(cpu, block, before)) [[unlikely]]
            return EndAfter(cpu, op);
    }
    return RunNext(cpu, op, block);
}

} // namespace vemlo
