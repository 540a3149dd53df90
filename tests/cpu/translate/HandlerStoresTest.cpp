// The store table of the interpreter's handlers (HandlerStores.h) against
// the handlers themselves: every opcode and group member not marked as
// storing anywhere runs from random states, and each byte it stores must lie
// where its mark allows. Guest memory from 64 KB on is written through the
// hooks here, so every store is seen with its address.
#include "cpu/translate/HandlerStores.h"
#include "cpu/TestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace vemlo::test {
namespace {

constexpr int TRIALS = 150;

// Linear addresses of the ModR/M memory operand's two bytes (no prefixes).
std::array<uint32_t, 2> OperandBytes(const CpuState& cpu, const uint8_t* modrmAt) {
    const uint8_t m = modrmAt[0];
    const int mod = m >> 6, rm = m & 7;
    static constexpr int FIRST[8] = {REG_BX, REG_BX, REG_BP, REG_BP,
                                     REG_SI, REG_DI, REG_BP, REG_BX};
    static constexpr int SECOND[8] = {REG_SI, REG_DI, REG_SI, REG_DI, -1, -1, -1, -1};
    uint16_t offset = 0;
    bool stack = false;
    if (mod == 0 && rm == 6) {
        offset = uint16_t(modrmAt[1] | modrmAt[2] << 8);
    } else {
        offset = cpu.Words[FIRST[rm]];
        if (SECOND[rm] >= 0) offset = uint16_t(offset + cpu.Words[SECOND[rm]]);
        stack = FIRST[rm] == REG_BP;
        if (mod == 1) offset = uint16_t(offset + int8_t(modrmAt[1]));
        if (mod == 2) offset = uint16_t(offset + (modrmAt[1] | modrmAt[2] << 8));
    }
    const uint16_t segment = stack ? cpu.SS() : cpu.DS();
    return {Linear(segment, offset), Linear(segment, uint16_t(offset + 1))};
}

// Whether linear is one of count bytes from segment:first on.
bool Among(uint32_t linear, uint16_t segment, uint16_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (Linear(segment, uint16_t(first + i)) == linear) return true;
    return false;
}
// One of the bytes below SP that SP moved down over.
bool Pushed(uint32_t linear, uint16_t ss, uint16_t spBefore, uint16_t spAfter) {
    const uint16_t pushed = uint16_t(spBefore - spAfter);
    return pushed <= 0x8000 && Among(linear, ss, spAfter, pushed);
}
// One of the bytes a string store reached: those DI moved over, its last element included.
bool StoredAtDi(uint32_t linear, uint16_t es, uint16_t diBefore, const CpuState& cpu) {
    const uint16_t moved = uint16_t(cpu.DF ? diBefore - cpu.DI : cpu.DI - diBefore);
    return Among(linear, es, cpu.DF ? cpu.DI : diBefore, uint32_t(moved) + 2);
}

// Runs opcode (with modrm next when it has one, after prefix when there is
// one) from random states; what went wrong, or nothing.
std::string Check(uint8_t opcode, int modrm, std::mt19937_64& rng, int prefix = -1) {
    auto m = std::make_unique<TestMachine>(64); // stores from 64 KB on reach the hooks
    std::vector<uint8_t> low(m->memory.begin(), m->memory.begin() + 0x10000);
    for (int trial = 0; trial < TRIALS; ++trial) {
        CpuState& cpu = m->cpu;
        for (uint16_t& w : cpu.Words)
            w = uint16_t(rng());
        for (SegmentIndex s : {SEG_DS, SEG_ES, SEG_SS})
            SetSegment(cpu, s, uint16_t(0x1000 + rng() % 0xD000));
        LoadFlagsWord(cpu, uint16_t(rng() & ~0x0100u)); // no trace
        cpu.IP = TestMachine::CODE_OFFSET;
        cpu.Halted = 0;
        if (prefix >= 0) cpu.CX = uint16_t(rng() % 64); // repetitions
        std::vector<uint8_t> code = {opcode};
        for (int i = 0; i < 6; ++i)
            code.push_back(uint8_t(rng()));
        if (modrm >= 0) code[1] = uint8_t(modrm) | uint8_t(rng() & (modrm >= 0xC0 ? 7 : 0xC7));
        const HandlerStores marked = OpcodeStores(opcode, code[1]);
        if (prefix >= 0) code.insert(code.begin(), uint8_t(prefix));
        m->Code(code);
        const uint16_t ss = cpu.SS(), sp = cpu.SP, es = cpu.ES(), di = cpu.DI;
        const std::array<uint32_t, 2> operand = OperandBytes(cpu, &code[prefix >= 0 ? 2 : 1]);
        // Stores through the hooks, and pushes, which go to the stack directly.
        std::vector<uint8_t> stack(0x10000);
        for (uint32_t off = 0; off < stack.size(); ++off)
            stack[off] = m->memory[Linear(ss, uint16_t(off))];
        m->hooks.clear();
        cpu.InstructionCount = 0;
        Step(cpu);
        // Traced (POPF or IRET loaded TF): the next instruction ran too.
        if (cpu.TF || cpu.InstructionCount > (prefix >= 0 ? 1u : 0u)) continue;
        const bool interrupt = cpu.CS() == TestMachine::HANDLER_SEGMENT;
        std::vector<uint32_t> stored;
        for (const HookCall& h : m->hooks) {
            if (h.Kind == 'b') stored.insert(stored.end(), {h.A});
            if (h.Kind == 'w') stored.insert(stored.end(), {h.A, h.A + 1});
            if (h.Kind == 'k') stored.insert(stored.end(), {h.A, h.B});
        }
        for (uint32_t off = 0; off < stack.size(); ++off)
            if (stack[off] != m->memory[Linear(ss, uint16_t(off))])
                stored.push_back(Linear(ss, uint16_t(off)));
        {
            for (uint32_t b : stored) {
                const bool pushed = cpu.SS() == ss && Pushed(b, ss, sp, cpu.SP);
                const bool allowed =
                    (pushed && (marked != HandlerStores::Nothing || interrupt)) ||
                    (marked == HandlerStores::Operand && (b == operand[0] || b == operand[1])) ||
                    (marked == HandlerStores::Destination && StoredAtDi(b, es, di, cpu));
                if (!allowed) {
                    std::ostringstream out;
                    out << std::hex << "stored at " << b << " with code";
                    for (uint8_t c : code)
                        out << " " << int(c);
                    return out.str();
                }
            }
        }
        if (!std::equal(low.begin(), low.end(), m->memory.begin()))
            return "stored below 64 KB, past the hooks";
        // The next trial starts from the first one's code segment again.
        SetSegment(cpu, SEG_CS, TestMachine::CODE_SEGMENT);
    }
    return "";
}

TEST(HandlerStores, HandlersStoreOnlyWhereTheirMarksAllow) {
    std::mt19937_64 rng(0x5703E);
    int checked = 0;
    for (int op = 0; op < 256; ++op) {
        const uint8_t opcode = uint8_t(op);
        if (!IsStoresGroup(opcode)) {
            if (OpcodeStores(opcode, 0) == HandlerStores::Anywhere) continue;
            EXPECT_EQ(Check(opcode, -1, rng), "") << "opcode " << std::hex << op;
            ++checked;
            // The string instructions under the repeat prefixes too.
            if (op >= 0xA4 && op <= 0xAF)
                for (const int prefix : {0xF2, 0xF3}) {
                    EXPECT_EQ(Check(opcode, -1, rng, prefix), "")
                        << "opcode " << std::hex << op << " after " << prefix;
                    ++checked;
                }
            continue;
        }
        // Each member, on a memory operand and on a register.
        for (int reg = 0; reg < 8; ++reg)
            for (const int form : {0x00, 0xC0}) {
                const uint8_t modrm = uint8_t(form | reg << 3);
                if (MemberStores(opcode, modrm) == HandlerStores::Anywhere) continue;
                EXPECT_EQ(Check(opcode, modrm, rng), "")
                    << "opcode " << std::hex << op << " member " << reg << " form " << form;
                ++checked;
            }
    }
    // Most of the table is claimed not to store anywhere: it was all checked.
    EXPECT_GT(checked, 300);
}

} // namespace
} // namespace vemlo::test
