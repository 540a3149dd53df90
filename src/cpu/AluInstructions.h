// Arithmetic and logic: the two-operand family, INC/DEC, NOT/NEG, multiply,
// divide and TEST. Results are recorded for the lazy flags; stores go through
// the write path.
#pragma once

#include "cpu/Decode.h"
#include "cpu/GroupTables.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

// The order is that of the x86 encoding, ADD 0 to CMP 7, as in bits 3-5 of the opcode and in the
// reg field of groups 80-83.
enum class AluOp { Add, Or, Adc, Sbb, And, Sub, Xor, Cmp };

// CMP is a SUB whose result is dropped. The handlers test this to choose between modifying the
// operand and only reading it, so CMP never writes memory.
constexpr bool AluStores(AluOp op) {
    return op != AluOp::Cmp;
}

// Relies on each word kind following its byte kind directly in LazyFlagKind; the kinds passed in
// must be the byte ones.
constexpr LazyFlagKind Sized(LazyFlagKind byteKind, bool word) {
    return LazyFlagKind(byteKind + (word ? 1 : 0));
}

// ADC and SBB bring CF up to date as their handler starts, while nothing else
// is live yet: the evaluator call then costs no register saves.
template <AluOp Op> inline void PrepareCarryIn(CpuState& cpu) {
    // Alu reads cpu.CF directly for these two, so without this call it could add a carry that a
    // pending record has since made stale.
    if constexpr (Op == AluOp::Adc || Op == AluOp::Sbb) EvaluateCarry(cpu);
}

// dst is operand 2 (the destination's old value), src operand 1. ADC and SBB
// take the carry their handler has prepared (PrepareCarryIn).
template <AluOp Op, bool Word> inline uint32_t Alu(CpuState& cpu, uint32_t dst, uint32_t src) {
    // Not cut to the operand size: a byte ADD of 0xFF and 1 records 0x100. Callers that store the
    // result narrow it.
    uint32_t r;
    if constexpr (Op == AluOp::Add) {
        r = dst + src;
        RecordLazy(cpu, Sized(LAZY_ADD8, Word), r, src, dst);
    } else if constexpr (Op == AluOp::Adc) {
        const uint32_t cin = cpu.CF;
        // The carry is folded into operand 1, which may then exceed its size: with src 0xFF and
        // carry 1, a is 0x100, and dst 0x10 gives 0x110. LazyCarryIn keeps the carry apart because
        // a alone no longer tells what src was.
        const uint32_t a = src + cin;
        cpu.LazyCarryIn = cin;
        r = dst + a;
        RecordLazy(cpu, Sized(LAZY_ADC8, Word), r, a, dst);
    } else if constexpr (Op == AluOp::Sub || Op == AluOp::Cmp) {
        // A borrow wraps through all 32 bits: 0 - 1 records 0xFFFFFFFF, not 0xFF or 0xFFFF.
        r = dst - src;
        RecordLazy(cpu, Sized(LAZY_SUB8, Word), r, src, dst);
    } else if constexpr (Op == AluOp::Sbb) {
        const uint32_t cin = cpu.CF;
        const uint32_t a = src + cin;
        cpu.LazyCarryIn = cin;
        // With dst 0, src 0xFF and carry 1 this is 0 - 0x100 = 0xFFFFFF00: the stored byte is 0,
        // yet the upper bits still show the borrow.
        r = dst - a;
        RecordLazy(cpu, Sized(LAZY_SBB8, Word), r, a, dst);
    } else {
        if constexpr (Op == AluOp::And) r = dst & src;
        if constexpr (Op == AluOp::Or) r = dst | src;
        if constexpr (Op == AluOp::Xor) r = dst ^ src;
        // Logic operations record the result alone, without operands.
        RecordLogic(cpu, Sized(LAZY_LOGIC8, Word), r);
    }
    return r;
}

// 00, 08, ...: op r/m8, r8
template <AluOp Op> void AluRmReg8(CpuState& cpu) {
    PrepareCarryIn<Op>(cpu);
    const uint8_t m = Fetch8(cpu);
    // Copied before the destination changes, so forms with the same register twice, such as ADD
    // AL, AL, still use the old value.
    const uint8_t src = RegByte(cpu, m);
    if constexpr (AluStores(Op))
        ModifyRmByte(cpu, m, [&cpu, src](uint8_t d) { return Alu<Op, false>(cpu, d, src); });
    else
        Alu<Op, false>(cpu, ReadRmByte(cpu, m), src);
}

// 01, 09, ...: op r/m16, r16
template <AluOp Op> void AluRmReg16(CpuState& cpu) {
    PrepareCarryIn<Op>(cpu);
    const uint8_t m = Fetch8(cpu);
    const uint16_t src = RegWord(cpu, m);
    if constexpr (AluStores(Op))
        ModifyRmWord(cpu, m, [&cpu, src](uint16_t d) { return Alu<Op, true>(cpu, d, src); });
    else
        Alu<Op, true>(cpu, ReadRmWord(cpu, m), src);
}

// 02, 0A, ...: op r8, r/m8
template <AluOp Op> void AluRegRm8(CpuState& cpu) {
    PrepareCarryIn<Op>(cpu);
    const uint8_t m = Fetch8(cpu);
    // The source is read into a copy before d is bound, so the later store through d cannot affect
    // it when both name one register.
    const uint8_t src = ReadRmByte(cpu, m);
    uint8_t& d = RegByte(cpu, m);
    const uint32_t r = Alu<Op, false>(cpu, d, src);
    if constexpr (AluStores(Op)) d = uint8_t(r);
}

// 03, 0B, ...: op r16, r/m16
template <AluOp Op> void AluRegRm16(CpuState& cpu) {
    PrepareCarryIn<Op>(cpu);
    const uint8_t m = Fetch8(cpu);
    const uint16_t src = ReadRmWord(cpu, m);
    uint16_t& d = RegWord(cpu, m);
    const uint32_t r = Alu<Op, true>(cpu, d, src);
    if constexpr (AluStores(Op)) d = uint16_t(r);
}

// 04, 0C, ...: op AL, imm8
template <AluOp Op> void AluAccImm8(CpuState& cpu) {
    PrepareCarryIn<Op>(cpu);
    const uint8_t imm = Fetch8(cpu);
    uint8_t& al = cpu.AL();
    const uint32_t r = Alu<Op, false>(cpu, al, imm);
    if constexpr (AluStores(Op)) al = uint8_t(r);
}

// 05, 0D, ...: op AX, imm16
template <AluOp Op> void AluAccImm16(CpuState& cpu) {
    PrepareCarryIn<Op>(cpu);
    const uint16_t imm = Fetch16(cpu);
    const uint32_t r = Alu<Op, true>(cpu, cpu.AX, imm);
    if constexpr (AluStores(Op)) cpu.AX = uint16_t(r);
}

// Group 80/82: op r/m8, imm8 (the immediate follows the displacement)
template <AluOp Op> void AluRmImm8(CpuState& cpu, uint8_t m) {
    PrepareCarryIn<Op>(cpu);
    if constexpr (AluStores(Op)) {
        // The immediate is fetched inside the callback, which needs the operand's old value and so
        // runs after the address is resolved. In 80 06 34 12 05 (ADD byte [1234h], 5) an earlier
        // fetch would take 34 as the immediate.
        ModifyRmByte(cpu, m, [&cpu](uint8_t d) { return Alu<Op, false>(cpu, d, Fetch8(cpu)); });
    } else {
        // A statement of its own: C++ leaves the order of function arguments open, and the
        // displacement has to be consumed before the immediate is fetched.
        const uint8_t d = ReadRmByte(cpu, m);
        Alu<Op, false>(cpu, d, Fetch8(cpu));
    }
}

template <bool SignExtendedByte> inline uint16_t FetchImmediate16(CpuState& cpu) {
    // The byte 0xFF becomes 0xFFFF and 0x80 becomes 0xFF80, so the short form can add or compare
    // small negative values.
    return SignExtendedByte ? uint16_t(int8_t(Fetch8(cpu))) : Fetch16(cpu);
}

// Group 81 (imm16) and 83 (sign-extended imm8): op r/m16, imm
template <AluOp Op, bool SignExtendedByte> void AluRmImm16(CpuState& cpu, uint8_t m) {
    PrepareCarryIn<Op>(cpu);
    if constexpr (AluStores(Op)) {
        ModifyRmWord(cpu, m, [&cpu](uint16_t d) {
            return Alu<Op, true>(cpu, d, FetchImmediate16<SignExtendedByte>(cpu));
        });
    } else {
        const uint16_t d = ReadRmWord(cpu, m);
        Alu<Op, true>(cpu, d, FetchImmediate16<SignExtendedByte>(cpu));
    }
}

// INC and DEC keep CF: bring it up to date before the record is replaced.
template <bool Word, bool Increment> inline uint32_t IncDec(CpuState& cpu, uint32_t old) {
    EvaluateCarry(cpu);
    const uint32_t r = Increment ? old + 1 : old - 1;
    // Only the old value and the result are recorded. The result is not narrowed: a word INC of
    // 0xFFFF records 0x10000 while the register gets 0.
    cpu.LazyOperand1 = old;
    cpu.LazyResult = r;
    cpu.LazyKind = Sized(Increment ? LAZY_INC8 : LAZY_DEC8, Word);
    return r;
}

// 40-4F: INC/DEC r16
template <int Reg, bool Increment> void IncDecReg16(CpuState& cpu) {
    cpu.Words[Reg] = uint16_t(IncDec<true, Increment>(cpu, cpu.Words[Reg]));
}

template <bool Increment> void IncDecRm16(CpuState& cpu, uint8_t m) {
    ModifyRmWord(cpu, m, [&](uint16_t v) { return IncDec<true, Increment>(cpu, v); });
}

// FE: INC r/m8 (reg 0), DEC r/m8 (reg 1); the other slots are undefined, found
// only after the operand (with its displacement) has been resolved.
inline void GroupFE(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    // The reg field is bits 3-5 of the ModRM byte: 0xC8 gives 1, DEC AL.
    const uint8_t reg = (m >> 3) & 7;
    if (reg > 1) {
        if (!IsRegisterForm(m)) ResolveMemory(cpu, m);
        RaiseInvalidOpcode(cpu);
        return;
    }
    if (reg == 0)
        ModifyRmByte(cpu, m, [&](uint8_t v) { return IncDec<false, true>(cpu, v); });
    else
        ModifyRmByte(cpu, m, [&](uint8_t v) { return IncDec<false, false>(cpu, v); });
}

// 84, 85, A8, A9: TEST
inline void TestRmReg8(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    // TEST is AND for the flags only; the result is dropped and neither operand is written.
    Alu<AluOp::And, false>(cpu, ReadRmByte(cpu, m), RegByte(cpu, m));
}
inline void TestRmReg16(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    Alu<AluOp::And, true>(cpu, ReadRmWord(cpu, m), RegWord(cpu, m));
}
inline void TestAccImm8(CpuState& cpu) {
    Alu<AluOp::And, false>(cpu, cpu.AL(), Fetch8(cpu));
}
inline void TestAccImm16(CpuState& cpu) {
    Alu<AluOp::And, true>(cpu, cpu.AX, Fetch16(cpu));
}

// Group F6/F7 members.
template <bool Word> void TestRmImm(CpuState& cpu, uint8_t m) {
    if constexpr (Word) {
        // Read in its own statement so that any displacement is consumed before the immediate.
        const uint16_t d = ReadRmWord(cpu, m);
        Alu<AluOp::And, true>(cpu, d, Fetch16(cpu));
    } else {
        const uint8_t d = ReadRmByte(cpu, m);
        Alu<AluOp::And, false>(cpu, d, Fetch8(cpu));
    }
}

// NOT changes no flags, so it leaves the pending lazy record alone.
template <bool Word> void NotRm(CpuState& cpu, uint8_t m) {
    if constexpr (Word)
        ModifyRmWord(cpu, m, [](uint16_t v) { return uint16_t(~v); });
    else
        ModifyRmByte(cpu, m, [](uint8_t v) { return uint8_t(~v); });
}

template <bool Word> void NegRm(CpuState& cpu, uint8_t m) {
    auto neg = [&](uint32_t v) {
        // NEG defines CF itself, so the old carry need not be evaluated first, unlike in IncDec.
        // The result is masked here before it is recorded: byte 1 gives 0xFF, 0 stays 0, and 0x80
        // stays 0x80.
        const uint32_t r = (0u - v) & (Word ? 0xFFFF : 0xFF);
        cpu.LazyOperand1 = v;
        cpu.LazyResult = r;
        cpu.LazyKind = Sized(LAZY_NEG8, Word);
        return r;
    };
    if constexpr (Word)
        ModifyRmWord(cpu, m, neg);
    else
        ModifyRmByte(cpu, m, neg);
}

// A byte operand comes back zero-extended; signed callers must cast it to int8_t themselves.
template <bool Word> inline uint16_t ReadRm(CpuState& cpu, uint8_t m) {
    if constexpr (Word)
        return ReadRmWord(cpu, m);
    else
        return ReadRmByte(cpu, m);
}

template <bool Word> void MulRm(CpuState& cpu, uint8_t m) {
    const uint32_t v = ReadRm<Word>(cpu, m);
    // Comes before CF and OF are set below, so that the multiply's own values are the last ones
    // written. The operand has already been read, so MUL AX or MUL DX sees the old register.
    EvaluateUnlessLogic(cpu);
    if constexpr (Word) {
        const uint32_t p = uint32_t(cpu.AX) * v;
        cpu.AX = uint16_t(p);
        cpu.DX = uint16_t(p >> 16);
        // Set when the upper half is in use: 0x8000 * 2 = 0x10000 leaves DX = 1 and sets both.
        cpu.CF = cpu.OF = cpu.DX != 0;
    } else {
        cpu.AX = uint16_t(cpu.AL() * v);
        cpu.CF = cpu.OF = cpu.AH() != 0;
    }
}

template <bool Word> void ImulRm(CpuState& cpu, uint8_t m) {
    const uint16_t v = ReadRm<Word>(cpu, m);
    EvaluateUnlessLogic(cpu);
    if constexpr (Word) {
        const int32_t p = int32_t(int16_t(cpu.AX)) * int16_t(v);
        cpu.AX = uint16_t(p);
        cpu.DX = uint16_t(uint32_t(p) >> 16);
        // Set when the product does not fit the signed low half. 0x4000 * 2 = 32768 sets both,
        // while -1 * 1 leaves DX = 0xFFFF and clears them, so testing DX for zero would not do.
        cpu.CF = cpu.OF = p != int16_t(p);
    } else {
        const int32_t p = int32_t(int8_t(cpu.AL())) * int8_t(v);
        cpu.AX = uint16_t(p);
        cpu.CF = cpu.OF = p != int8_t(p);
    }
}

// 69, 6B: IMUL r16, r/m16, imm
template <bool SignExtendedByte> void ImulRegRmImm(CpuState& cpu) {
    const uint8_t m = Fetch8(cpu);
    // The operand comes first, since its displacement precedes the immediate in the instruction.
    const int16_t v = int16_t(ReadRmWord(cpu, m));
    const int16_t imm = SignExtendedByte ? int16_t(int8_t(Fetch8(cpu))) : int16_t(Fetch16(cpu));
    EvaluateUnlessLogic(cpu);
    const int32_t p = int32_t(v) * imm;
    // The reg field names the destination, which takes only the low 16 bits; the upper half
    // survives just as CF and OF.
    RegWord(cpu, m) = uint16_t(p);
    cpu.CF = cpu.OF = p != int16_t(p);
}

// Divide errors leave registers and flags as they were; IP is after the instruction.
template <bool Word> void DivRm(CpuState& cpu, uint8_t m) {
    const uint32_t v = ReadRm<Word>(cpu, m);
    // Also keeps the host from dividing by zero below.
    if (v == 0) return EnterInterrupt(cpu, DIVIDE_ERROR_VECTOR);
    if constexpr (Word) {
        const uint32_t dividend = uint32_t(cpu.DX) << 16 | cpu.AX;
        const uint32_t q = dividend / v;
        // Checked before any register is written. DX = 1, AX = 0 divided by 1 gives 0x10000, which
        // does not fit AX.
        if (q > 0xFFFF) return EnterInterrupt(cpu, DIVIDE_ERROR_VECTOR);
        cpu.AX = uint16_t(q);
        cpu.DX = uint16_t(dividend % v);
    } else {
        const uint32_t q = cpu.AX / v;
        if (q > 0xFF) return EnterInterrupt(cpu, DIVIDE_ERROR_VECTOR);
        // Taken before AL is written, because AL is part of the dividend. AX = 263 by 10 gives
        // quotient 26 and remainder 3; with AL already replaced, AX would be 282 and the remainder
        // 2.
        const uint8_t rem = uint8_t(cpu.AX % v);
        cpu.AL() = uint8_t(q);
        cpu.AH() = rem;
    }
}

template <bool Word> void IdivRm(CpuState& cpu, uint8_t m) {
    const uint16_t raw = ReadRm<Word>(cpu, m);
    // 64 bits wide so that 0x80000000 divided by -1 cannot overflow on the host; its quotient
    // 2147483648 is then caught by the limit.
    const int64_t v = Word ? int64_t(int16_t(raw)) : int64_t(int8_t(raw));
    if (v == 0) return EnterInterrupt(cpu, DIVIDE_ERROR_VECTOR);
    const int64_t dividend =
        Word ? int64_t(int32_t(uint32_t(cpu.DX) << 16 | cpu.AX)) : int64_t(int16_t(cpu.AX));
    // C++ division truncates toward zero and the remainder takes the dividend's sign, as IDIV
    // does: -7 by 2 gives -3 and -1.
    const int64_t q = dividend / v, rem = dividend % v;
    // The range is symmetrical, so a quotient of -32768 or -128 raises the divide error too: AX =
    // 0xFF80 by 1 does not return -128.
    const int64_t limit = Word ? 32767 : 127;
    if (q < -limit || q > limit) return EnterInterrupt(cpu, DIVIDE_ERROR_VECTOR);
    if constexpr (Word) {
        cpu.AX = uint16_t(q);
        cpu.DX = uint16_t(rem);
    } else {
        cpu.AL() = uint8_t(q);
        cpu.AH() = uint8_t(rem);
    }
}

// The group handlers fetch the ModRM byte and hand it on. Members such as NotRm and DivRm take it
// as m and must not fetch it again, but fetch any immediate themselves.
template <bool Chained = false> void GroupF6(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupF6Table, Fetch8(cpu));
}
template <bool Chained = false> void GroupF7(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupF7Table, Fetch8(cpu));
}
template <bool Chained = false> void Group80(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, Group80Table, Fetch8(cpu));
}
template <bool Chained = false> void Group81(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, Group81Table, Fetch8(cpu));
}
template <bool Chained = false> void Group83(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, Group83Table, Fetch8(cpu));
}

} // namespace vemlo
