// Lazy flags: arithmetic records what it did and a flag is computed only when
// something reads it, by an evaluator chosen by the kind of that record.
#pragma once

#include "cpu/CpuState.h"

#include <array>

namespace vemlo {

// Odd kinds are byte operations, even kinds word operations.
enum LazyFlagKind : uint32_t {
    LAZY_NONE = 0,
    LAZY_LOGIC8,
    LAZY_LOGIC16,
    LAZY_ADD8,
    LAZY_ADD16,
    LAZY_ADC8,
    LAZY_ADC16,
    LAZY_SUB8,
    LAZY_SUB16,
    LAZY_SBB8,
    LAZY_SBB16,
    LAZY_NEG8,
    LAZY_NEG16,
    LAZY_INC8,
    LAZY_INC16,
    LAZY_DEC8,
    LAZY_DEC16,
    LAZY_KIND_COUNT
};

inline constexpr std::array<uint8_t, 256> ParityTable = [] {
    std::array<uint8_t, 256> t{};
    for (int n = 0; n < 256; ++n) {
        int bits = 0;
        for (int b = 0; b < 8; ++b)
            bits += (n >> b) & 1;
        t[n] = (bits % 2) == 0;
    }
    return t;
}();

using FlagEvaluator = void (*)(CpuState&);
using EvaluatorTable = std::array<FlagEvaluator, LAZY_KIND_COUNT>;

// Every flag the kind defines; LazyKind becomes 0.
extern const EvaluatorTable FlagEvaluators;
// One flag only; LazyKind stays.
extern const EvaluatorTable CarryEvaluators;
extern const EvaluatorTable OverflowEvaluators;
extern const EvaluatorTable ZeroEvaluators;
// OF and AF only; LazyKind stays.
extern const EvaluatorTable OverflowAuxiliaryEvaluators;

// Brings every flag up to date (the inline form of UpdateFlags for handlers).
inline void EvaluateFlags(CpuState& cpu) {
    if (cpu.LazyKind != LAZY_NONE) FlagEvaluators[cpu.LazyKind](cpu);
}

// A logic record (or none) computes only PF, SF and ZF: CF, OF and AF stand
// in CpuState as they are. An instruction that sets some of those three and
// keeps the rest can then leave the record pending; any other kind is
// brought up to date first.
inline void EvaluateUnlessLogic(CpuState& cpu) {
    if (cpu.LazyKind > LAZY_LOGIC16) FlagEvaluators[cpu.LazyKind](cpu);
}

// Only ADD through NEG compute CF; for the other kinds the carry evaluator
// does nothing, so the call is skipped.
inline void EvaluateCarry(CpuState& cpu) {
    if (cpu.LazyKind - LAZY_ADD8 <= LAZY_NEG16 - LAZY_ADD8) CarryEvaluators[cpu.LazyKind](cpu);
}

inline uint32_t CurrentCarry(CpuState& cpu) {
    EvaluateCarry(cpu);
    return cpu.CF;
}

// Single flags as the pending record defines them, without storing anything:
// for the conditional jumps, which need one or two flags and no more.
inline bool ByteKind(uint32_t kind) {
    return (kind & 1) != 0;
}
inline bool CurrentZero(const CpuState& cpu) {
    if (cpu.LazyKind == LAZY_NONE) return cpu.ZF != 0;
    return (cpu.LazyResult & (ByteKind(cpu.LazyKind) ? 0xFFu : 0xFFFFu)) == 0;
}
inline bool CurrentSign(const CpuState& cpu) {
    if (cpu.LazyKind == LAZY_NONE) return cpu.SF != 0;
    return (cpu.LazyResult & (ByteKind(cpu.LazyKind) ? 0x80u : 0x8000u)) != 0;
}
inline bool CurrentParity(const CpuState& cpu) {
    if (cpu.LazyKind == LAZY_NONE) return cpu.PF != 0;
    return ParityTable[cpu.LazyResult & 0xFF] != 0;
}
inline uint32_t CurrentOverflow(CpuState& cpu) {
    if (cpu.LazyKind != LAZY_NONE) OverflowEvaluators[cpu.LazyKind](cpu);
    return cpu.OF;
}

inline void RecordLazy(CpuState& cpu, LazyFlagKind kind, uint32_t result, uint32_t a, uint32_t b) {
    cpu.LazyResult = result;
    cpu.LazyOperand1 = a;
    cpu.LazyOperand2 = b;
    cpu.LazyKind = kind;
}

// The logic operations clear CF, OF and AF at once and leave PF, SF and ZF lazy.
inline void RecordLogic(CpuState& cpu, LazyFlagKind kind, uint32_t result) {
    cpu.CF = cpu.OF = cpu.AF = 0;
    cpu.LazyResult = result;
    cpu.LazyKind = kind;
}

} // namespace vemlo
