// The four evaluator families, one entry per LazyFlagKind.
#include "cpu/LazyFlags.h"

namespace vemlo {

namespace {

// Turns the pending arithmetic record in CpuState into flag values. The CF, OF and AF formulas are
// templates over the record's kind, so operation and width are settled at compile time, and
// MakeTable lays the evaluators out in tables indexed by LazyKind. The full evaluators store the
// flags and clear the record; the partial ones leave it pending. BuildFlagsWord evaluates before
// it packs the flags, while LoadFlagsWord overwrites them and drops the record.
enum class Op { None, Logic, Add, Adc, Sub, Sbb, Neg, Inc, Dec };

// The byte and word kinds of one operation map to the same Op, in the order of LazyFlagKind:
// LAZY_SUB8 is 7 and LAZY_SUB16 is 8, and both (7 + 1) / 2 and (8 + 1) / 2 give 4, Op::Sub.
constexpr Op OpOf(uint32_t kind) {
    constexpr Op ops[] = {Op::None, Op::Logic, Op::Add, Op::Adc, Op::Sub,
                          Op::Sbb,  Op::Neg,   Op::Inc, Op::Dec};
    return kind == 0 ? Op::None : ops[(kind + 1) / 2];
}

template <uint32_t Kind> struct Width {
    static constexpr uint32_t MASK = (Kind & 1) ? 0xFF : 0xFFFF;
    static constexpr uint32_t MSB = (Kind & 1) ? 0x80 : 0x8000;
};

// ADC and SBB record source + carry-in as operand 1 and the carry-in beside
// it, so OF and AF are those of the three-operand sum: a source of 7Fh/7FFFh
// with carry-in must not read as a negative operand, nor a source nibble of
// Fh with carry-in as a nibble without carry.
template <uint32_t Kind> uint32_t TrueSource(const CpuState& cpu) {
    constexpr Op op = OpOf(Kind);
    if constexpr (op == Op::Adc || op == Op::Sbb)
        return cpu.LazyOperand1 - cpu.LazyCarryIn;
    else
        return cpu.LazyOperand1;
}

// Operand 2 is the destination's old value. ADD carried if the masked result fell below it: F0h +
// 20h leaves 10h. Logic, INC and DEC keep the CF already stored.
template <uint32_t Kind> bool Carry(const CpuState& cpu) {
    using W = Width<Kind>;
    const uint32_t r = cpu.LazyResult & W::MASK, b = cpu.LazyOperand2 & W::MASK;
    constexpr Op op = OpOf(Kind);
    if constexpr (op == Op::Add) return r < b;
    // A source of FFh with carry-in brings the result back to operand 2, so equality is a carry
    // too.
    if constexpr (op == Op::Adc) return r < b || (cpu.LazyCarryIn && r == b);
    if constexpr (op == Op::Sub) return b < r;
    // Compared without the mask: a source of FFh with carry-in is recorded as 100h, and masking
    // that to 00h would lose the borrow.
    if constexpr (op == Op::Sbb) return cpu.LazyOperand2 < cpu.LazyOperand1;
    if constexpr (op == Op::Neg) return (cpu.LazyOperand1 & W::MASK) != 0;
    return cpu.CF != 0;
}

template <uint32_t Kind> bool Overflow(const CpuState& cpu) {
    using W = Width<Kind>;
    const uint32_t r = cpu.LazyResult, a = TrueSource<Kind>(cpu), b = cpu.LazyOperand2;
    constexpr Op op = OpOf(Kind);
    if constexpr (op == Op::Add || op == Op::Adc) return ((a ^ r) & (b ^ r) & W::MSB) != 0;
    // Subtraction overflows when the operands' signs differ and the result's sign is not operand
    // 2's: 80h - 01h gives 7Fh.
    if constexpr (op == Op::Sub || op == Op::Sbb) return ((a ^ b) & (b ^ r) & W::MSB) != 0;
    if constexpr (op == Op::Neg) return (cpu.LazyOperand1 & W::MASK) == W::MSB;
    if constexpr (op == Op::Inc) return (r & W::MASK) == W::MSB;
    if constexpr (op == Op::Dec) return (r & W::MASK) == W::MSB - 1;
    return cpu.OF != 0;
}

// Bit 4 of r ^ a ^ b is the carry or borrow into that bit: for 0Fh + 01h, 10h ^ 01h ^ 0Fh is 1Eh,
// which has it set.
template <uint32_t Kind> bool Auxiliary(const CpuState& cpu) {
    const uint32_t r = cpu.LazyResult, a = TrueSource<Kind>(cpu), b = cpu.LazyOperand2;
    constexpr Op op = OpOf(Kind);
    if constexpr (op == Op::Add || op == Op::Adc || op == Op::Sub || op == Op::Sbb)
        return ((r ^ a ^ b) & 0x10) != 0;
    if constexpr (op == Op::Neg) return (cpu.LazyOperand1 & 0xF) != 0;
    if constexpr (op == Op::Inc) return (r & 0xF) == 0;
    if constexpr (op == Op::Dec) return (r & 0xF) == 0xF;
    return cpu.AF != 0;
}

template <uint32_t Kind> void EvaluateAll(CpuState& cpu) {
    if constexpr (Kind != LAZY_NONE) {
        using W = Width<Kind>;
        const uint32_t r = cpu.LazyResult;
        cpu.CF = Carry<Kind>(cpu);
        cpu.OF = Overflow<Kind>(cpu);
        cpu.AF = Auxiliary<Kind>(cpu);
        cpu.ZF = (r & W::MASK) == 0;
        cpu.SF = (r & W::MSB) != 0;
        cpu.PF = ParityTable[r & 0xFF];
        cpu.LazyKind = LAZY_NONE;
    }
}

// The record stays pending, so for ADD through NEG a later EvaluateAll replaces whatever has been
// written into CF meanwhile.
template <uint32_t Kind> void EvaluateCarry(CpuState& cpu) {
    if constexpr (Kind != LAZY_NONE) cpu.CF = Carry<Kind>(cpu);
}

template <uint32_t Kind> void EvaluateOverflow(CpuState& cpu) {
    if constexpr (Kind != LAZY_NONE) cpu.OF = Overflow<Kind>(cpu);
}

template <uint32_t Kind> void EvaluateOverflowAuxiliary(CpuState& cpu) {
    if constexpr (Kind != LAZY_NONE) {
        cpu.OF = Overflow<Kind>(cpu);
        cpu.AF = Auxiliary<Kind>(cpu);
    }
}

template <uint32_t Kind> void EvaluateZero(CpuState& cpu) {
    if constexpr (Kind != LAZY_NONE) cpu.ZF = (cpu.LazyResult & Width<Kind>::MASK) == 0;
}

// The pack expands in order, so entry K is built for kind K. The evaluators come wrapped in
// structs because a function template cannot be a template argument.
template <template <uint32_t> class F, uint32_t... K>
constexpr EvaluatorTable MakeTable(std::integer_sequence<uint32_t, K...>) {
    return {F<K>::Run...};
}

template <uint32_t K> struct All {
    static void Run(CpuState& c) { EvaluateAll<K>(c); }
};
template <uint32_t K> struct CarryOnly {
    static void Run(CpuState& c) { EvaluateCarry<K>(c); }
};
template <uint32_t K> struct OverflowOnly {
    static void Run(CpuState& c) { EvaluateOverflow<K>(c); }
};
template <uint32_t K> struct OverflowAuxiliaryOnly {
    static void Run(CpuState& c) { EvaluateOverflowAuxiliary<K>(c); }
};
template <uint32_t K> struct ZeroOnly {
    static void Run(CpuState& c) { EvaluateZero<K>(c); }
};

using Kinds = std::make_integer_sequence<uint32_t, LAZY_KIND_COUNT>;

} // namespace

constinit const EvaluatorTable FlagEvaluators = MakeTable<All>(Kinds{});
constinit const EvaluatorTable CarryEvaluators = MakeTable<CarryOnly>(Kinds{});
constinit const EvaluatorTable OverflowEvaluators = MakeTable<OverflowOnly>(Kinds{});
constinit const EvaluatorTable OverflowAuxiliaryEvaluators =
    MakeTable<OverflowAuxiliaryOnly>(Kinds{});
constinit const EvaluatorTable ZeroEvaluators = MakeTable<ZeroOnly>(Kinds{});
// None plus eight operations in two widths; the list in OpOf has to grow with the enum.
static_assert(LAZY_KIND_COUNT == 17);

// Entry 0 does nothing, so LAZY_NONE needs no test here.
void UpdateFlags(CpuState& cpu) {
    FlagEvaluators[cpu.LazyKind](cpu);
}

uint16_t BuildFlagsWord(CpuState& cpu) {
    UpdateFlags(cpu);
    // The fields are tested for nonzero because AF, SF and OF hold 1 after an evaluation but their
    // own bit after LoadFlagsWord.
    return uint16_t(FLAGS_ALWAYS_SET | (cpu.CF ? FLAG_CF : 0) | (cpu.PF ? FLAG_PF : 0) |
                    (cpu.AF ? FLAG_AF : 0) | (cpu.ZF ? FLAG_ZF : 0) | (cpu.SF ? FLAG_SF : 0) |
                    (cpu.TF ? FLAG_TF : 0) | (cpu.IF ? FLAG_IF : 0) | (cpu.DF ? FLAG_DF : 0) |
                    (cpu.OF ? FLAG_OF : 0));
}

void LoadFlagsWord(CpuState& cpu, uint16_t flags) {
    // CF, PF, ZF, TF, IF and DF are kept as 0 or 1; AF, SF and OF as their bit.
    cpu.CF = flags & FLAG_CF;
    cpu.PF = (flags & FLAG_PF) != 0;
    cpu.AF = flags & FLAG_AF;
    cpu.ZF = (flags & FLAG_ZF) != 0;
    cpu.SF = flags & FLAG_SF;
    cpu.TF = (flags & FLAG_TF) != 0;
    // Interrupts enabled change what the run loop looks at.
    if ((flags & FLAG_IF) && !cpu.IF) EndQuietRun(cpu);
    cpu.IF = (flags & FLAG_IF) != 0;
    cpu.DF = (flags & FLAG_DF) != 0;
    cpu.OF = flags & FLAG_OF;
    // Without this the next evaluation would overwrite the loaded flags from the old record.
    cpu.LazyKind = LAZY_NONE;
}

} // namespace vemlo
