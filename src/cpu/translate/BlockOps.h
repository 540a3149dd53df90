// The operations of translated blocks. Each does its instruction with the
// operands its translation found and calls the next one, so a block runs
// without a dispatch loop. IP is stored only where a block ends: the
// operations in between need none, since nothing but a control transfer or
// an interpreter handler reads it.
//
// The arithmetic is the interpreter's own (Alu, IncDec, Holds, the write path
// and the stack), so results and lazy flag records are the same; the forms
// without flags are taken where translation has seen that a later
// instruction of the block replaces every flag this one would set.
#pragma once

#include "cpu/AluInstructions.h"
#include "cpu/ControlInstructions.h"
#include "cpu/MoveInstructions.h"
#include "cpu/ShiftInstructions.h"
#include "cpu/translate/Block.h"
#include "cpu/translate/HandlerStores.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vemlo {

inline uint32_t RunNext(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const BlockOp& next = (&op)[1];
    return next.Run(cpu, next, block);
}

// Ends the block with IP on the instruction after op.
inline uint32_t EndAfter(CpuState& cpu, const BlockOp& op) {
    cpu.IP = op.NextIp;
    return op.Counted;
}

// A store into a page of translated code marks the blocks it overlaps for
// comparing again (a word store's second byte may begin the next page); one
// into the block's own code also ends the block after the storing
// instruction, so the next one is decoded from what memory now holds. The
// first 64 KB and the wrap area are the same memory. host is always in guest
// memory: a segment base plus a 16-bit offset.
inline bool StoreHitsCode(const CpuState& cpu, const uint8_t* host, const TranslatedBlock& block) {
    const uint32_t folded = FoldWrap(uint32_t(LinearOf(cpu, host)));
    const uint32_t page = folded >> CODE_PAGE_BITS;
    CodeMarks& marks = *block.Marks;
    if ((marks.Pages[page] | marks.Pages[page + 1]) == 0) [[likely]]
        return false;
    return CodeWritten(marks, folded, 2, &block);
}
inline uint32_t AfterStore(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block,
                           const uint8_t* host) {
    if (StoreHitsCode(cpu, host, block)) [[unlikely]]
        return EndAfter(cpu, op);
    return RunNext(cpu, op, block);
}

// The last operation of a block that runs off its final instruction.
inline uint32_t EndOfBlock(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = op.Ip;
    return op.Counted;
}

// ---- operands ----

// Memory forms: 0-7 as the r/m field (base registers plus the displacement),
// 8 the displacement alone.
inline constexpr int DIRECT_FORM = 8;
inline constexpr int FORM_COUNT = 9;

template <int Form> inline uint16_t EffectiveOffset(const CpuState& cpu, const BlockOp& op) {
    if constexpr (Form == 0) return uint16_t(cpu.BX + cpu.SI + op.Disp);
    if constexpr (Form == 1) return uint16_t(cpu.BX + cpu.DI + op.Disp);
    if constexpr (Form == 2) return uint16_t(cpu.BP + cpu.SI + op.Disp);
    if constexpr (Form == 3) return uint16_t(cpu.BP + cpu.DI + op.Disp);
    if constexpr (Form == 4) return uint16_t(cpu.SI + op.Disp);
    if constexpr (Form == 5) return uint16_t(cpu.DI + op.Disp);
    if constexpr (Form == 6) return uint16_t(cpu.BP + op.Disp);
    if constexpr (Form == 7) return uint16_t(cpu.BX + op.Disp);
    if constexpr (Form == DIRECT_FORM) return op.Disp;
}
template <int Form> inline uint8_t* MemoryOperand(const CpuState& cpu, const BlockOp& op) {
    return cpu.*op.Base + EffectiveOffset<Form>(cpu, op);
}

template <bool Word> inline uint32_t LoadRegister(CpuState& cpu, uint8_t reg) {
    if constexpr (Word)
        return cpu.Words[reg];
    else
        return ByteRegister(cpu, reg);
}
template <bool Word> inline void StoreRegister(CpuState& cpu, uint8_t reg, uint32_t v) {
    if constexpr (Word)
        cpu.Words[reg] = uint16_t(v);
    else
        ByteRegister(cpu, reg) = uint8_t(v);
}
template <bool Word> inline uint32_t LoadMemory(const uint8_t* p) {
    if constexpr (Word)
        return LoadWord(p);
    else
        return *p;
}
template <bool Word> inline void StoreMemory(CpuState& cpu, uint8_t* p, uint32_t v) {
    if constexpr (Word)
        Write16(cpu, p, uint16_t(v));
    else
        Write8(cpu, p, uint8_t(v));
}

// ---- arithmetic ----

// The eight ALU operations in encoding order, then TEST (AND that keeps its
// destination).
inline constexpr int ALU_TEST = 8;
inline constexpr int ALU_CODES = 9;

template <int Code> inline constexpr AluOp AluOf = Code == ALU_TEST ? AluOp::And : AluOp(Code);
template <int Code> inline constexpr bool AluKeeps = Code == ALU_TEST || AluOf<Code> == AluOp::Cmp;

// dst op src, with or without the flags record; ADC and SBB take the carry.
template <int Code, bool Word, bool Flags>
inline uint32_t Compute(CpuState& cpu, uint32_t dst, uint32_t src) {
    constexpr AluOp op = AluOf<Code>;
    PrepareCarryIn<op>(cpu);
    if constexpr (Flags) {
        return Alu<op, Word>(cpu, dst, src);
    } else {
        if constexpr (op == AluOp::Add) return dst + src;
        if constexpr (op == AluOp::Adc) return dst + src + cpu.CF;
        if constexpr (op == AluOp::Sub || op == AluOp::Cmp) return dst - src;
        if constexpr (op == AluOp::Sbb) return dst - src - cpu.CF;
        if constexpr (op == AluOp::And) return dst & src;
        if constexpr (op == AluOp::Or) return dst | src;
        if constexpr (op == AluOp::Xor) return dst ^ src;
    }
}

// reg op= reg (Reg is the destination, Rm the source)
template <int Code, bool Word, bool Flags>
uint32_t AluRegReg(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t r = Compute<Code, Word, Flags>(cpu, LoadRegister<Word>(cpu, op.Reg),
                                                  LoadRegister<Word>(cpu, op.Rm));
    if constexpr (!AluKeeps<Code>) StoreRegister<Word>(cpu, op.Reg, r);
    return RunNext(cpu, op, block);
}

// reg op= imm
template <int Code, bool Word, bool Flags>
uint32_t AluRegImm(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t r = Compute<Code, Word, Flags>(cpu, LoadRegister<Word>(cpu, op.Reg), op.Imm);
    if constexpr (!AluKeeps<Code>) StoreRegister<Word>(cpu, op.Reg, r);
    return RunNext(cpu, op, block);
}

// reg op= memory
template <int Code, bool Word, bool Flags, int Form>
uint32_t AluRegMem(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t src = LoadMemory<Word>(MemoryOperand<Form>(cpu, op));
    const uint32_t r = Compute<Code, Word, Flags>(cpu, LoadRegister<Word>(cpu, op.Reg), src);
    if constexpr (!AluKeeps<Code>) StoreRegister<Word>(cpu, op.Reg, r);
    return RunNext(cpu, op, block);
}

// memory op= reg (reg field) or imm (FromImm)
template <int Code, bool Word, bool Flags, int Form, bool FromImm>
uint32_t AluMem(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    uint8_t* p = MemoryOperand<Form>(cpu, op);
    const uint32_t src = FromImm ? op.Imm : LoadRegister<Word>(cpu, op.Reg);
    const uint32_t r = Compute<Code, Word, Flags>(cpu, LoadMemory<Word>(p), src);
    if constexpr (AluKeeps<Code>) {
        return RunNext(cpu, op, block);
    } else {
        StoreMemory<Word>(cpu, p, r);
        return AfterStore(cpu, op, block, p);
    }
}

// INC and DEC of a register or memory operand.
template <bool Word, bool Increment, bool Flags> inline uint32_t Step1(CpuState& cpu, uint32_t v) {
    if constexpr (Flags) return IncDec<Word, Increment>(cpu, v);
    return Increment ? v + 1 : v - 1;
}
template <bool Word, bool Increment, bool Flags>
uint32_t IncDecReg(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    StoreRegister<Word>(cpu, op.Rm,
                        Step1<Word, Increment, Flags>(cpu, LoadRegister<Word>(cpu, op.Rm)));
    return RunNext(cpu, op, block);
}
template <bool Word, bool Increment, bool Flags, int Form>
uint32_t IncDecMem(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    uint8_t* p = MemoryOperand<Form>(cpu, op);
    StoreMemory<Word>(cpu, p, Step1<Word, Increment, Flags>(cpu, LoadMemory<Word>(p)));
    return AfterStore(cpu, op, block, p);
}

// Shifts and rotates of a register by a count decoded (1 or the immediate)
// or taken from CL, as the interpreter's members do them.
template <ShiftOp Op, bool Word, bool ByCl>
uint32_t ShiftRegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PrepareShiftFlags<Op>(cpu);
    const uint32_t n = EffectiveCount<Op, Word>(ByCl ? cpu.CL() : op.Imm);
    if (n != 0)
        StoreRegister<Word>(cpu, op.Rm, Shift<Op, Word>(cpu, LoadRegister<Word>(cpu, op.Rm), n));
    return RunNext(cpu, op, block);
}

// ---- moves ----

template <bool Word>
uint32_t MovRegReg(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    StoreRegister<Word>(cpu, op.Reg, LoadRegister<Word>(cpu, op.Rm));
    return RunNext(cpu, op, block);
}
template <bool Word>
uint32_t MovRegImm(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    StoreRegister<Word>(cpu, op.Reg, op.Imm);
    return RunNext(cpu, op, block);
}
template <bool Word, int Form>
uint32_t MovRegMem(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    StoreRegister<Word>(cpu, op.Reg, LoadMemory<Word>(MemoryOperand<Form>(cpu, op)));
    return RunNext(cpu, op, block);
}
template <bool Word, int Form, bool FromImm>
uint32_t MovMem(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    uint8_t* p = MemoryOperand<Form>(cpu, op);
    StoreMemory<Word>(cpu, p, FromImm ? op.Imm : LoadRegister<Word>(cpu, op.Reg));
    return AfterStore(cpu, op, block, p);
}
template <int Form> uint32_t LeaOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.Words[op.Reg] = EffectiveOffset<Form>(cpu, op);
    return RunNext(cpu, op, block);
}
template <bool Word>
uint32_t XchgRegReg(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t a = LoadRegister<Word>(cpu, op.Reg), b = LoadRegister<Word>(cpu, op.Rm);
    StoreRegister<Word>(cpu, op.Rm, a);
    StoreRegister<Word>(cpu, op.Reg, b);
    return RunNext(cpu, op, block);
}

// ---- the stack ----

inline uint32_t AfterPush(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    return AfterStore(cpu, op, block, cpu.StackBase + cpu.SP);
}
// PUSH SP pushes the value after the decrement.
inline uint32_t PushRegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushWord(cpu, op.Rm == REG_SP ? uint16_t(cpu.SP - 2) : cpu.Words[op.Rm]);
    return AfterPush(cpu, op, block);
}
inline uint32_t PushImmOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushWord(cpu, op.Imm);
    return AfterPush(cpu, op, block);
}
inline uint32_t PopRegOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint16_t v = PopWord(cpu);
    cpu.Words[op.Rm] = v;
    return RunNext(cpu, op, block);
}

// ---- control transfers: each ends its block ----

template <Condition C> uint32_t JumpIfOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = Holds<C>(cpu) ? op.Imm : op.NextIp;
    return op.Counted;
}
inline uint32_t JumpOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = op.Imm;
    return op.Counted;
}
inline uint32_t CallOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    PushWord(cpu, op.NextIp);
    StoreHitsCode(cpu, cpu.StackBase + cpu.SP, block);
    cpu.IP = op.Imm;
    return op.Counted;
}
inline uint32_t RetOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = PopWord(cpu);
    cpu.SP += op.Imm;
    return op.Counted;
}
inline uint32_t LoopOp(CpuState& cpu, const BlockOp& op, const TranslatedBlock&) {
    cpu.IP = --cpu.CX != 0 ? op.Imm : op.NextIp;
    return op.Counted;
}

// ---- the interpreter's handlers, for everything else ----

// The interpreter's handlers store through paths the operations do not see
// (and native services store anywhere): each starts a new check epoch. The
// block goes on only when the handler fell through to the next instruction in
// the same code segment and left the block's code as it was.
inline uint32_t AfterInterpreted(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    ++block.Marks->Epoch;
    if (cpu.IP != op.NextIp || cpu.SegmentRegisters[SEG_CS] != block.Cs ||
        !CodeUnchanged(cpu, block))
        return op.Counted;
    return RunNext(cpu, op, block);
}
// The whole instruction, prefixes included, from its first byte.
inline uint32_t Interpret(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.IP = op.Ip;
    op.Handler(cpu);
    return AfterInterpreted(cpu, op, block);
}
// After the instructions that end a block whatever they do: a HLT, and the
// ones that may enable interrupts (STI, POPF, IRET), change what the run
// loop looks at without a call out of the core, so they end the quiet run.
inline uint32_t EndAfterLast(CpuState& cpu, const BlockOp& op, uint32_t interruptsWereOn) {
    if (cpu.Halted || cpu.IF > interruptsWereOn) EndQuietRun(cpu);
    return op.Counted;
}
inline uint32_t AfterLast(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block,
                          uint32_t interruptsWereOn) {
    ++block.Marks->Epoch;
    return EndAfterLast(cpu, op, interruptsWereOn);
}
// The same where the instruction always ends the block.
inline uint32_t InterpretLast(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t interruptsWereOn = cpu.IF;
    cpu.IP = op.Ip;
    op.Handler(cpu);
    return AfterLast(cpu, op, block, interruptsWereOn);
}

// An instruction whose bytes the block does not keep (at the end of the code
// segment, where IP wraps): dispatched on what memory holds now.
inline uint32_t InterpretUnkept(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t interruptsWereOn = cpu.IF;
    cpu.IP = op.Ip;
    Step(cpu);
    return AfterLast(cpu, op, block, interruptsWereOn);
}
// A group member with its ModR/M byte: IP goes on from the byte after it.
inline uint32_t InterpretMember(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.IP = op.Imm;
    op.Member(cpu, op.ModRm);
    return AfterInterpreted(cpu, op, block);
}
// Handlers that store nothing in memory but an interrupt's pushes, which move
// IP: only then can code have changed.
inline bool FellThrough(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    if (cpu.IP == op.NextIp && cpu.SegmentRegisters[SEG_CS] == block.Cs) [[likely]]
        return true;
    ++block.Marks->Epoch;
    return false;
}
inline uint32_t InterpretStoreless(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    cpu.IP = op.Ip;
    op.Handler(cpu);
    return FellThrough(cpu, op, block) ? RunNext(cpu, op, block) : op.Counted;
}
// A member on a register operand, and multiply, divide and TEST.
inline uint32_t InterpretStorelessMember(CpuState& cpu, const BlockOp& op,
                                         const TranslatedBlock& block) {
    cpu.IP = op.Imm;
    op.Member(cpu, op.ModRm);
    return FellThrough(cpu, op, block) ? RunNext(cpu, op, block) : op.Counted;
}
// A member that stores only into its memory operand (shifts, NOT, NEG): the
// store is checked as the operations check theirs.
template <int Form>
uint32_t InterpretMemberAt(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint8_t* operand = MemoryOperand<Form>(cpu, op);
    cpu.IP = op.Imm;
    op.Member(cpu, op.ModRm);
    if (!FellThrough(cpu, op, block)) return op.Counted;
    return AfterStore(cpu, op, block, operand);
}

// The same for a whole instruction (prefixes included) that stores only
// into its memory operand.
template <int Form>
uint32_t InterpretAt(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint8_t* operand = MemoryOperand<Form>(cpu, op);
    cpu.IP = op.Ip;
    op.Handler(cpu);
    if (!FellThrough(cpu, op, block)) return op.Counted;
    return AfterStore(cpu, op, block, operand);
}

// ---- handlers that store only where they can be followed (HandlerStores.h) ----

// What a handler's stores are followed by: the stack, ES:DI and the count of
// a repeat as it found them.
struct StoresBefore {
    uint16_t Ss, Sp, Es, Di, Cx;
    // TF, or POPF or IRET about to load it: the next instruction runs too.
    uint32_t Traced;
    // flagsAt: where on the stack POPF (0) or IRET (4) finds the flags it loads.
    explicit StoresBefore(const CpuState& cpu, int flagsAt = -1)
        : Ss(cpu.SegmentRegisters[SEG_SS]), Sp(cpu.SP), Es(cpu.SegmentRegisters[SEG_ES]),
          Di(cpu.DI), Cx(cpu.CX),
          Traced(cpu.TF |
                 uint32_t(flagsAt >= 0 &&
                          (LoadWord(cpu.StackBase + uint16_t(cpu.SP + flagsAt)) & FLAG_TF) != 0)) {}
};
// count bytes from segment:first on (wrapping within the segment) were
// stored: the blocks they overlap compare their code again. Whether they
// overlap block.
inline bool BytesWritten(const TranslatedBlock& block, uint16_t segment, uint16_t first,
                         uint32_t count) {
    constexpr uint32_t PAGE_BYTES = uint32_t(1) << CODE_PAGE_BITS;
    CodeMarks& marks = *block.Marks;
    bool hit = false;
    uint16_t offset = first;
    while (count > 0) {
        // Pieces within one page and the segment (1 MB lies on a page boundary).
        const uint32_t folded = FoldWrap(Linear(segment, offset));
        const uint32_t piece =
            std::min({count, PAGE_BYTES - (folded & (PAGE_BYTES - 1)), 0x10000 - uint32_t(offset)});
        if (marks.Pages[folded >> CODE_PAGE_BITS] != 0)
            hit |= CodeWritten(marks, folded, piece, &block);
        offset = uint16_t(offset + piece);
        count -= piece;
    }
    return hit;
}

// A native service (F1 91 14 nn): the blocks on the bytes its entry says a
// call with these registers may store into compare their code again, or,
// where it may store anywhere (or the instruction is traced, when the trap's
// pushes follow), every block: a new check epoch. It ends the block.
inline uint32_t InterpretService(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t interruptsWereOn = cpu.IF;
    const uint8_t* at = cpu.CodeBase + op.Ip; // the decoder keeps 32 bytes clear of the segment end
    const BiosService* service =
        cpu.Services && at[1] == 0x91 && at[2] == 0x14 ? &(*cpu.Services)[at[3]] : nullptr;
    const ServiceStores stores =
        cpu.TF || !service || !service->Stores ? STORES_ANYWHERE : service->Stores(cpu);
    cpu.IP = op.Ip;
    op.Handler(cpu);
    if (stores.Anywhere) ++block.Marks->Epoch;
    for (const GuestArea& area : stores.Areas)
        BytesWritten(block, area.Segment, area.Offset, area.Bytes);
    return EndAfterLast(cpu, op, interruptsWereOn);
}

// After a handler that stores nothing but words it pushes on the current
// stack (an interrupt's included) and, for the string stores, the bytes DI
// moved over in ES: the blocks those bytes overlap compare their code again.
// A handler that traced may have stored anything, and one that loads SS
// pushes nothing after it (SP moving down then counts as storing anywhere):
// they start a new check epoch. Whether the stores may have reached the
// block's own code, which must then end.
template <HandlerStores Stores>
bool StoresReachedCode(const CpuState& cpu, const TranslatedBlock& block,
                       const StoresBefore& before) {
    const uint16_t pushed = uint16_t(before.Sp - cpu.SP);
    const bool pushes = pushed != 0 && pushed <= 0x8000; // SP moved down, not up
    if (before.Traced || cpu.TF || (pushes && cpu.SegmentRegisters[SEG_SS] != before.Ss)) {
        ++block.Marks->Epoch;
        return true;
    }
    bool reached = pushes && BytesWritten(block, before.Ss, cpu.SP, pushed);
    if constexpr (Stores == HandlerStores::Destination) {
        // Backwards each store is at DI before its step: the bytes from DI
        // now on, one word more than DI moved. A repeat of 32 K elements or
        // more (CX counts them) may have taken DI round the whole segment.
        const uint16_t moved = uint16_t(cpu.DF ? before.Di - cpu.DI : cpu.DI - before.Di);
        const uint16_t first = cpu.DF ? cpu.DI : before.Di;
        const bool wrapped = uint16_t(before.Cx - cpu.CX) >= 0x8000;
        reached |= BytesWritten(block, before.Es, wrapped ? 0 : first,
                                wrapped ? 0x10000 : uint32_t(moved) + 2);
    }
    return reached;
}
// The whole instruction (Member: a group member with its ModR/M byte); the
// block goes on unless the stores reached code or the handler did not fall
// through.
template <HandlerStores Stores, bool Member>
uint32_t InterpretFollowed(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const StoresBefore before(cpu);
    if constexpr (Member) {
        cpu.IP = op.Imm;
        op.Member(cpu, op.ModRm);
    } else {
        cpu.IP = op.Ip;
        op.Handler(cpu);
    }
    if (StoresReachedCode<Stores>(cpu, block, before)) return op.Counted;
    return FellThrough(cpu, op, block) ? RunNext(cpu, op, block) : op.Counted;
}
// One that ends the block (far control transfers, INT, HLT; POPF and IRET
// with FlagsAt, where they find the flags they load).
template <int FlagsAt = -1>
uint32_t InterpretLastPushing(CpuState& cpu, const BlockOp& op, const TranslatedBlock& block) {
    const uint32_t interruptsWereOn = cpu.IF;
    const StoresBefore before(cpu, FlagsAt);
    cpu.IP = op.Ip;
    op.Handler(cpu);
    StoresReachedCode<HandlerStores::Stack>(cpu, block, before);
    return EndAfterLast(cpu, op, interruptsWereOn);
}
} // namespace vemlo
