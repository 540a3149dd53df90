// The lazy-flag record and its evaluators against plain, obviously correct
// ALU functions: every byte operand pair, and a spread of word operands.
#include "cpu/LazyFlags.h"
#include "cpu/TestMachine.h"

#include <gtest/gtest.h>

#include <random>

namespace vemlo::test {
namespace {

// Checks the CPU's deferred flag evaluation by running each ALU operation on the emulated CPU and
// computing the same operation independently in wider integers. Check is the core: it executes one
// instruction, compares the stored result, then queries carry, overflow and zero one by one before
// settling the whole flags word. That order matters, because settling clears the pending record
// the single evaluators work from. The exhaustive byte test and the sampled word test feed Check
// from the same operation table, and the remaining tests look at the record itself.
struct Flags {
    bool cf, pf, af, zf, sf, of;
    bool operator==(const Flags&) const = default;
};

// gtest finds this through the argument's namespace and prints flags by name when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
    return os << "CF" << f.cf << " PF" << f.pf << " AF" << f.af << " ZF" << f.zf << " SF" << f.sf
              << " OF" << f.of;
}

// Failure messages print the position in this list as a number, from 0 for Add to 10 for Neg.
enum class Op { Add, Adc, Sub, Sbb, Cmp, And, Or, Xor, Inc, Dec, Neg };

struct Reference {
    uint32_t result;
    Flags flags;
};

// Looks at the low eight bits alone, as PF does for word results too.
bool EvenParity(uint32_t v) {
    int n = 0;
    for (int i = 0; i < 8; ++i)
        n += (v >> i) & 1;
    return n % 2 == 0;
}

// The arithmetic done the long way, with signed values for OF and nibbles for AF.
Reference Compute(Op op, int width, uint32_t a, uint32_t b, bool carryIn) {
    const uint32_t mask = (1u << width) - 1;
    // Moves the operand's sign bit up to bit 31 and shifts back arithmetically: 80h at width 8
    // becomes -128.
    auto sgn = [&](uint32_t v) { return int32_t(v << (32 - width)) >> (32 - width); };
    const int32_t lo = -(1 << (width - 1)), hi = (1 << (width - 1)) - 1;
    Reference r{};
    // 64 bits leave room for a carry above the mask and let a borrow show as a negative number.
    int64_t wide = 0, swide = 0;
    bool af = false;
    const int cin = (op == Op::Adc || op == Op::Sbb) && carryIn ? 1 : 0;
    switch (op) {
    case Op::Add:
    case Op::Adc:
    case Op::Inc: {
        const uint32_t s = op == Op::Inc ? 1 : b;
        wide = int64_t(a) + s + cin;
        swide = int64_t(sgn(a)) + sgn(s) + cin;
        af = (a & 0xF) + (s & 0xF) + cin > 0xF;
        break;
    }
    case Op::Sub:
    case Op::Sbb:
    case Op::Cmp:
    case Op::Dec:
    case Op::Neg: {
        // NEG is treated as 0 - a and DEC as a - 1, so one subtraction path serves them all.
        const uint32_t m = op == Op::Neg ? 0 : a, s = op == Op::Neg ? a : op == Op::Dec ? 1 : b;
        wide = int64_t(m) - s - cin;
        swide = int64_t(sgn(m)) - sgn(s) - cin;
        // The casts to int are needed: in unsigned arithmetic a borrow from the low nibble would
        // never be below zero.
        af = int(m & 0xF) - int(s & 0xF) - cin < 0;
        break;
    }
    case Op::And:
        wide = a & b;
        break;
    case Op::Or:
        wide = a | b;
        break;
    case Op::Xor:
        wide = a ^ b;
        break;
    }
    r.result = uint32_t(wide) & mask;
    const bool logic = op == Op::And || op == Op::Or || op == Op::Xor;
    // For bytes, 80h + 80h = 100h is above FFh and carries; 1 - 2 = -1 is negative and borrows.
    r.flags.cf = logic ? false : (wide < 0 || wide > int64_t(mask));
    if (op == Op::Inc || op == Op::Dec) r.flags.cf = carryIn; // kept
    // The same addition read as signed is -256, below -128, so OF is set.
    r.flags.of = logic ? false : (swide < lo || swide > hi);
    r.flags.af = logic ? false : af;
    r.flags.zf = r.result == 0;
    r.flags.sf = (r.result >> (width - 1)) & 1;
    r.flags.pf = EvenParity(r.result & 0xFF);
    return r;
}

struct OpCase {
    Op op;
    uint8_t byteCode[2]; // AL op BL (or AL alone)
    // INC AX and DEC AX are one byte long; the 90h only fills the slot and is not reached in a
    // single step.
    uint8_t wordCode[2]; // AX op BX (or AX alone)
    int length;
    // False for CMP, which leaves a in the accumulator, so the difference must not be compared
    // with it.
    bool stores;
};

const OpCase OPS[] = {
    {Op::Add, {0x00, 0xD8}, {0x01, 0xD8}, 2, true},  {Op::Adc, {0x10, 0xD8}, {0x11, 0xD8}, 2, true},
    {Op::Sub, {0x28, 0xD8}, {0x29, 0xD8}, 2, true},  {Op::Sbb, {0x18, 0xD8}, {0x19, 0xD8}, 2, true},
    {Op::Cmp, {0x38, 0xD8}, {0x39, 0xD8}, 2, false}, {Op::And, {0x20, 0xD8}, {0x21, 0xD8}, 2, true},
    {Op::Or, {0x08, 0xD8}, {0x09, 0xD8}, 2, true},   {Op::Xor, {0x30, 0xD8}, {0x31, 0xD8}, 2, true},
    {Op::Inc, {0xFE, 0xC0}, {0x40, 0x90}, 2, true},  {Op::Dec, {0xFE, 0xC8}, {0x48, 0x90}, 2, true},
    {Op::Neg, {0xF6, 0xD8}, {0xF7, 0xD8}, 2, true},
};

// Fields hold the flag at its bit position, OF as 800h for example, hence the tests against zero.
// Pending flags must be settled before this is called.
Flags Read(const CpuState& cpu) {
    return {cpu.CF != 0, cpu.PF != 0, cpu.AF != 0, cpu.ZF != 0, cpu.SF != 0, cpu.OF != 0};
}

// Runs one operation, checks the partial evaluators first (they must agree
// with the full one and leave the record pending), then the full evaluation.
void Check(TestMachine& m, const OpCase& c, bool word, uint32_t a, uint32_t b, bool carryIn) {
    CpuState& cpu = m.cpu;
    // Each call steps past its code, so IP goes back before Code writes the next instruction
    // there.
    cpu.IP = TestMachine::CODE_OFFSET;
    const uint8_t* code = word ? c.wordCode : c.byteCode;
    m.Code({code[0], code[1]});
    cpu.AX = uint16_t(a);
    cpu.BX = uint16_t(b);
    LoadFlagsWord(cpu, carryIn ? 1 : 0);
    Step(cpu);
    const int width = word ? 16 : 8;
    const Reference want = Compute(c.op, width, a, b, carryIn);
    const uint32_t got = word ? cpu.AX : cpu.AL();
    if (c.stores) {
        ASSERT_EQ(got, want.result) << int(c.op) << " " << a << " " << b;
    }
    // Zero means the flags are already settled and there is no record for the evaluators to work
    // on.
    const uint32_t kind = cpu.LazyKind;
    if (kind != 0) {
        CarryEvaluators[kind](cpu);
        ASSERT_EQ(cpu.CF != 0, want.flags.cf) << "carry " << int(c.op) << " " << a << " " << b;
        OverflowEvaluators[kind](cpu);
        ASSERT_EQ(cpu.OF != 0, want.flags.of) << "overflow " << int(c.op) << " " << a << " " << b;
        ZeroEvaluators[kind](cpu);
        ASSERT_EQ(cpu.ZF != 0, want.flags.zf);
        // The evaluators may fill in their own flag but have to leave the record for the others.
        ASSERT_EQ(cpu.LazyKind, kind);
    }
    BuildFlagsWord(cpu);
    ASSERT_EQ(Read(cpu), want.flags) << "op " << int(c.op) << " width " << width << " a " << a
                                     << " b " << b << " cin " << carryIn;
    ASSERT_EQ(cpu.LazyKind, 0u);
}

TEST(LazyFlags, EveryByteOperationMatchesTheReference) {
    TestMachine m;
    // The ASSERTs inside Check return from Check alone; the wrapper around the call is what ends
    // these loops at the first mismatch.
    for (const OpCase& c : OPS)
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = 0; b < 256; ++b)
                for (bool cin : {false, true})
                    ASSERT_NO_FATAL_FAILURE(Check(m, c, false, a, b, cin));
}

TEST(LazyFlags, WordOperationsMatchTheReference) {
    TestMachine m;
    // The fixed seed gives the same extra operands on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<uint32_t> values = {0,      1,      0x7F,   0x80,   0xFF,   0x100,  0x7FFE,
                                    0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF, 0x0F0F, 0xF0F0};
    for (int i = 0; i < 60; ++i)
        values.push_back(rng() & 0xFFFF);
    for (const OpCase& c : OPS)
        for (uint32_t a : values)
            for (uint32_t b : values)
                for (bool cin : {false, true})
                    ASSERT_NO_FATAL_FAILURE(Check(m, c, true, a, b, cin));
}

TEST(LazyFlags, RecordKeepsTheUntruncatedValues) {
    TestMachine m;
    m.cpu.AX = 0x0001;
    m.cpu.BX = 0x0002;
    m.Code({0x39, 0xD8}); // CMP AX,BX
    m.Run();
    EXPECT_EQ(m.cpu.LazyKind, uint32_t(LAZY_SUB16));
    // For a subtraction the first slot holds the value subtracted and the second the value it is
    // taken from.
    EXPECT_EQ(m.cpu.LazyOperand1, 2u);
    EXPECT_EQ(m.cpu.LazyOperand2, 1u);
    // 1 - 2 is kept in all 32 bits; the bits above the operand width carry the borrow.
    EXPECT_EQ(m.cpu.LazyResult, 0xFFFFFFFFu);
    m.cpu.AX = 0x0080;
    m.cpu.BX = 0x0080;
    m.cpu.IP = TestMachine::CODE_OFFSET;
    m.Code({0x00, 0xD8}); // ADD AL,BL
    m.Run();
    // Likewise bit 8 of 80h + 80h survives in the record, although AL receives 00h.
    EXPECT_EQ(m.cpu.LazyResult, 0x100u);
}

TEST(LazyFlags, IncKeepsACarrySetBeforeIt) {
    TestMachine m;
    m.Code({0xF9, 0x40, 0x9C}); // STC; INC AX; PUSHF
    m.Run(3);
    // INC defines no carry of its own, so the pushed word must show the one from STC.
    EXPECT_EQ(m.StackWord(0) & 1, 1);
}

TEST(LazyFlags, LoopeEvaluatesOnlyZeroAndLeavesTheRestPending) {
    TestMachine m;
    m.cpu.AX = 5;
    m.cpu.BX = 7;
    m.cpu.CX = 2;
    m.Code({0x39, 0xD8, 0xE1, 0x00}); // CMP AX,BX; LOOPE $+0
    m.Run(2);
    EXPECT_EQ(m.cpu.LazyKind, uint32_t(LAZY_SUB16));
    // Reading ZF directly works here because LOOPE has just evaluated it; CF, AF and SF still wait
    // for BuildFlagsWord.
    EXPECT_EQ(m.cpu.ZF, 0u);
    EXPECT_EQ(m.cpu.CX, 1);
    EXPECT_EQ(BuildFlagsWord(m.cpu) & 0x08D5, 0x0091); // CF, AF and SF of 5 - 7
}

} // namespace
} // namespace vemlo::test
