// The decoder's grid (DecoderGrid.h) against the interpreter's handlers: for
// every opcode, with ModR/M bytes of each form and each reg field after the
// ones that take one, the instruction the decoder makes is as long as the
// interpreter's handler moves IP wherever the handler goes on to the next
// instruction. A row that
// forgets its ModR/M byte or miscounts its immediate is seen here.
#include "cpu/translate/DecoderGrid.h"
#include "cpu/TestMachine.h"
#include "cpu/translate/BlockDecoder.h"

#include <gtest/gtest.h>

#include <memory>

namespace vemlo::test {
namespace {

// How far the interpreter's handler moved IP over code, or 0 when it did not
// go on to the next instruction (a transfer elsewhere, an interrupt).
uint32_t InterpretedLength(const std::vector<uint8_t>& code) {
    auto m = std::make_unique<TestMachine>();
    CpuState& cpu = m->cpu;
    for (uint16_t& w : cpu.Words)
        w = 0;
    cpu.SP = 0x1000;
    cpu.SI = 1; // a divisor for the register forms
    m->Code(code);
    m->Run();
    const bool next = cpu.CS() == TestMachine::CODE_SEGMENT && cpu.IP > TestMachine::CODE_OFFSET &&
                      cpu.IP <= TestMachine::CODE_OFFSET + 16;
    return next ? uint32_t(cpu.IP - TestMachine::CODE_OFFSET) : 0;
}

uint32_t DecodedLength(const std::vector<uint8_t>& code) {
    auto m = std::make_unique<TestMachine>();
    m->Code(code);
    auto marks = std::make_unique<CodeMarks>();
    auto block = std::make_unique<TranslatedBlock>();
    TranslateBlock(m->cpu, *block, 1, *marks);
    return block->CodeSize;
}

TEST(DecoderGrid, LengthsAreHowFarTheInterpretersHandlersMoveIp) {
    std::array<bool, 256> compared{};
    for (int op = 0; op < 256; ++op) {
        // The trap into native services reads its own bytes when it runs
        // (and ends the block), so the decoder takes only its opcode.
        if (op == 0xF1) continue;
        // A row without a ModR/M byte is taken with zeros after its opcode (its
        // length does not depend on them, and a relative transfer then goes
        // on to the next instruction); had the opcode one, the zero would
        // count as one of mod 0 and the lengths differ. AAM divides by its
        // immediate: 10 when 0 raised the divide error.
        std::vector<int> modrms = {0, 0x0A};
        if (DECODER_GRID[op].ModRm) {
            modrms.clear();
            for (const int form : {0x06, 0x46, 0x86, 0xC6}) // direct, disp8, disp16, register
                for (int reg = 0; reg < 8; ++reg)
                    modrms.push_back(form | reg << 3);
        }
        for (const int modrm : modrms) {
            std::vector<uint8_t> code(16, 0);
            code[0] = uint8_t(op);
            code[1] = uint8_t(modrm);
            const uint32_t interpreted = InterpretedLength(code);
            if (interpreted == 0) continue;
            EXPECT_EQ(DecodedLength(code), interpreted)
                << std::hex << "opcode " << op << " ModR/M " << modrm;
            compared[op] = true;
            if (!DECODER_GRID[op].ModRm) break;
        }
    }
    // Every opcode that does not end a block goes on to the next instruction
    // in some form, so none escaped the comparison.
    for (int op = 0; op < 256; ++op) {
        if (!DECODER_GRID[op].Ends && op != 0xF1) {
            EXPECT_TRUE(compared[op]) << std::hex << op;
        }
    }
}

} // namespace
} // namespace vemlo::test
