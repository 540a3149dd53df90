// Shifts and rotates (groups C0, C1, D0-D3). Each brings the flags it keeps
// up to date first (none for a pending logic record, whose CF, OF and AF are
// in place already); a count that masks to 0 changes nothing at all.
#pragma once

#include "cpu/Decode.h"
#include "cpu/GroupTables.h"
#include "cpu/LazyFlags.h"

namespace vemlo {

enum class ShiftOp { Rol, Ror, Rcl, Rcr, Shl, Shr, Sar };
enum class CountFrom { One, CL, Immediate };

template <ShiftOp Op, bool Word> constexpr uint32_t EffectiveCount(uint32_t count) {
    constexpr uint32_t w = Word ? 16 : 8;
    if constexpr (Op == ShiftOp::Rol || Op == ShiftOp::Ror) return count & (w - 1);
    if constexpr (Op == ShiftOp::Rcl || Op == ShiftOp::Rcr) return (count & 0x1F) % (w + 1);
    return count & 0x1F;
}

// n is the effective count, 1 or more. Returns the w-bit result.
template <ShiftOp Op, bool Word> inline uint32_t Shift(CpuState& cpu, uint32_t v, uint32_t n) {
    constexpr uint32_t w = Word ? 16 : 8;
    constexpr uint32_t mask = (1u << w) - 1, msb = 1u << (w - 1);
    uint32_t r;
    if constexpr (Op == ShiftOp::Rol) {
        r = ((v << n) | (v >> (w - n))) & mask;
        cpu.CF = r & 1;
    } else if constexpr (Op == ShiftOp::Ror) {
        r = ((v >> n) | (v << (w - n))) & mask;
        cpu.CF = (r & msb) != 0;
    } else if constexpr (Op == ShiftOp::Rcl || Op == ShiftOp::Rcr) {
        // Rotate the w+1-bit value made of CF above the operand.
        constexpr uint32_t ring = (1u << (w + 1)) - 1;
        const uint32_t t = v | (cpu.CF ? 1u << w : 0);
        const uint32_t u = Op == ShiftOp::Rcl ? ((t << n) | (t >> (w + 1 - n))) & ring
                                              : ((t >> n) | (t << (w + 1 - n))) & ring;
        r = u & mask;
        cpu.CF = (u >> w) & 1;
    } else if constexpr (Op == ShiftOp::Shl) {
        r = uint32_t((uint64_t(v) << n) & mask);
        cpu.CF = n <= w ? (v >> (w - n)) & 1 : 0;
    } else if constexpr (Op == ShiftOp::Shr) {
        r = n >= w ? 0 : v >> n;
        cpu.CF = n <= w ? (v >> (n - 1)) & 1 : 0;
    } else {
        const bool sign = (v & msb) != 0;
        r = n >= w ? (sign ? mask : 0) : (uint32_t(int32_t(v << (32 - w)) >> (32 - w + n)) & mask);
        cpu.CF = n < w ? (v >> (n - 1)) & 1 : sign;
    }
    if (n == 1) {
        if constexpr (Op == ShiftOp::Shr)
            cpu.OF = (v & msb) != 0;
        else if constexpr (Op == ShiftOp::Sar)
            cpu.OF = 0;
        else
            cpu.OF = ((r ^ v) & msb) != 0;
    }
    if constexpr (Op == ShiftOp::Shl || Op == ShiftOp::Shr || Op == ShiftOp::Sar) {
        cpu.LazyResult = r;
        cpu.LazyKind = Word ? LAZY_LOGIC16 : LAZY_LOGIC8;
    }
    return r;
}

template <CountFrom From> inline uint32_t ShiftCount(CpuState& cpu) {
    if constexpr (From == CountFrom::One) return 1;
    if constexpr (From == CountFrom::CL) return cpu.CL();
    if constexpr (From == CountFrom::Immediate) return Fetch8(cpu);
}

// A rotate keeps every flag but CF and OF. SHL, SHR and SAR record a new
// logic result and set CF, so of the old flags only AF and OF (kept by a
// count above 1) are needed.
template <ShiftOp Op> inline void PrepareShiftFlags(CpuState& cpu) {
    if (cpu.LazyKind <= LAZY_LOGIC16) return;
    if constexpr (Op == ShiftOp::Shl || Op == ShiftOp::Shr || Op == ShiftOp::Sar)
        OverflowAuxiliaryEvaluators[cpu.LazyKind](cpu);
    else
        FlagEvaluators[cpu.LazyKind](cpu);
}

// The count is taken after the operand is resolved, so an immediate count
// follows the displacement.
template <ShiftOp Op, bool Word, CountFrom From> void ShiftRm(CpuState& cpu, uint8_t m) {
    PrepareShiftFlags<Op>(cpu);
    if (IsRegisterForm(m)) {
        const uint32_t n = EffectiveCount<Op, Word>(ShiftCount<From>(cpu));
        if (n == 0) return;
        if constexpr (Word) {
            uint16_t& reg = RmWordRegister(cpu, m);
            reg = uint16_t(Shift<Op, Word>(cpu, reg, n));
        } else {
            uint8_t& reg = RmByteRegister(cpu, m);
            reg = uint8_t(Shift<Op, Word>(cpu, reg, n));
        }
        return;
    }
    const OperandRef ref = ResolveMemory(cpu, m);
    const uint32_t n = EffectiveCount<Op, Word>(ShiftCount<From>(cpu));
    if (n == 0) return;
    if constexpr (Word)
        Write16(cpu, ref, uint16_t(Shift<Op, Word>(cpu, Read16(ref), n)));
    else
        Write8(cpu, ref, uint8_t(Shift<Op, Word>(cpu, Read8(ref), n)));
}

template <bool Chained = false> void GroupC0(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupC0Table, Fetch8(cpu));
}
template <bool Chained = false> void GroupC1(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupC1Table, Fetch8(cpu));
}
template <bool Chained = false> void GroupD0(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupD0Table, Fetch8(cpu));
}
template <bool Chained = false> void GroupD1(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, GroupD1Table, Fetch8(cpu));
}
// A count of exactly 1 in CL takes the by-one forms.
template <bool Chained = false> void GroupD2(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, cpu.CL() == 1 ? GroupD0Table : GroupD2Table, Fetch8(cpu));
}
template <bool Chained = false> void GroupD3(CpuState& cpu) {
    DispatchGroup<Chained>(cpu, cpu.CL() == 1 ? GroupD1Table : GroupD3Table, Fetch8(cpu));
}

} // namespace vemlo
