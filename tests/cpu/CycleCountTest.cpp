// The clocks counted for one instruction on each preset's processor, by the
// interpreter (TimedStep) and by the translation tier (a block of that
// instruction alone): the register and memory forms with their address
// clocks and the 8088's word transfers, prefixes, groups, jumps taken and
// not, repeated strings by their repetitions (none with CX = 0, up to the
// mismatch for REPE CMPSB), shifts by their count, and the fetch floor of
// short slow-bus instructions.
#include "cpu/CycleCount.h"
#include "cpu/TestMachine.h"
#include "cpu/translate/CodeTranslator.h"

#include <gtest/gtest.h>

#include <memory>

namespace vemlo::test {
namespace {

struct Case {
    const char* what;
    std::vector<uint8_t> code;
    uint16_t cx;
    uint32_t clocks8088;
    uint32_t clocks80286;
};

TEST(CycleCountTest, OneInstructionOnEachProcessor) {
    const Case cases[] = {
        {"ADD AX,DX: 3, fetch of 2 bytes 8", {0x01, 0xD0}, 0, 8, 2},
        {"ADD [BX],AX: 16 + EA 5 + 2 words", {0x01, 0x07}, 0, 29, 7},
        {"ADD [BX+SI+12h],AL: 16 + EA 11, bytes", {0x00, 0x40, 0x12}, 0, 27, 8},
        {"MOV AX,[1234h]: 8 + EA 6 + 1 word", {0x8B, 0x06, 0x34, 0x12}, 0, 18, 5},
        {"ES: MOV AX,[BX]: prefix 2 + 8 + 5 + 4", {0x26, 0x8B, 0x07}, 0, 19, 5},
        {"CMP [BX],AX by 81 /7: 10 + 5 + 1 word", {0x81, 0x3F, 0x00, 0x00}, 0, 19, 6},
        {"MUL BL", {0xF6, 0xE3}, 0, 73, 13},
        {"DIV word [BX]: 159 + 5 + 4", {0xF7, 0x37}, 0, 168, 25},
        {"INC word [BX]: 15 + 5 + 8", {0xFF, 0x07}, 0, 28, 7},
        {"PUSH AX: 15 with the 8-bit stack", {0x50}, 0, 15, 3},
        {"JNZ taken (ZF clear)", {0x75, 0x10}, 0, 16, 8},
        {"JZ not taken: 4, fetch 8", {0x74, 0x10}, 0, 8, 3},
        {"LOOP taken (CX 5)", {0xE2, 0x10}, 5, 17, 8},
        {"LOOP not taken (CX 1)", {0xE2, 0x10}, 1, 8, 4},
        {"JMP SHORT", {0xEB, 0x10}, 0, 15, 8},
        {"REP MOVSB x 100: 2 + 9 + 17 x 100", {0xF3, 0xA4}, 100, 1711, 405},
        {"REP MOVSW x 100: 2 + 9 + 25 x 100", {0xF3, 0xA5}, 100, 2511, 405},
        {"REP STOSB with CX 0: prefix and start only", {0xF3, 0xAA}, 0, 11, 5},
        {"MOVSB alone", {0xA4}, 0, 18, 5},
        {"SHL AX,CL with CL 3: 8 + 4 x 3", {0xD3, 0xE0}, 0x0003, 20, 8},
        {"SHL AX,5 (C1): 8 + 4 x 5", {0xC1, 0xE0, 0x05}, 0, 28, 10},
        {"NOP: 3, fetch 4", {0x90}, 0, 4, 3},
        {"INT 21h", {0xCD, 0x21}, 0, 71, 24},
    };
    for (const Case& c : cases) {
        for (const CpuTiming* timing : {&TIMING_8088, &TIMING_80286}) {
            const uint32_t expected = timing == &TIMING_8088 ? c.clocks8088 : c.clocks80286;
            const char* processor = timing == &TIMING_8088 ? " (8088)" : " (80286)";
            for (const bool translated : {false, true}) {
                auto m = std::make_unique<TestMachine>();
                m->Code(c.code);
                m->cpu.CX = c.cx;
                m->cpu.SI = 0x100;
                m->cpu.DI = 0x200;
                m->cpu.BX = 0x10;
                if (translated) {
                    CodeTranslator translator(1);
                    translator.SetTiming(timing);
                    EXPECT_EQ(translator.RunTimed(m->cpu, 1), expected)
                        << c.what << processor << " translated";
                } else {
                    EXPECT_EQ(TimedStep(m->cpu, *timing), expected) << c.what << processor;
                }
            }
        }
    }
}

TEST(CycleCountTest, RepeatedCompareCountsTheRepetitionsUpToTheMismatch) {
    for (const bool translated : {false, true}) {
        auto m = std::make_unique<TestMachine>();
        m->Poke(Linear(0x2000, 0x100), {1, 2, 3, 4});
        m->Poke(Linear(0x3000, 0x200), {1, 2, 9, 4});
        m->Code({0xF3, 0xA6, 0x90}); // REPE CMPSB; NOP
        m->cpu.CX = 4;
        m->cpu.SI = 0x100;
        m->cpu.DI = 0x200;
        CodeTranslator translator;
        translator.SetTiming(&TIMING_8088);
        // The repeated instruction is a block of its own.
        EXPECT_EQ(translated ? translator.RunTimed(m->cpu, 1) : TimedStep(m->cpu, TIMING_8088),
                  2 + 9 + 22 * 3u)
            << "three compared, the third differs" << (translated ? " (translated)" : "");
        EXPECT_EQ(m->cpu.CX, 1);
    }
}

// Where IP wraps, the tier leaves the instruction to the interpreter and
// reads its clocks from memory as it runs.
TEST(CycleCountTest, AnInstructionAtTheEndOfTheSegmentCountsAlike) {
    for (const CpuTiming* timing : {&TIMING_8088, &TIMING_80286}) {
        for (const bool translated : {false, true}) {
            auto m = std::make_unique<TestMachine>();
            m->cpu.IP = 0xFFFE;
            m->Code({0xF6, 0xE3}); // MUL BL
            m->cpu.AX = 7;
            m->cpu.BX = 3;
            CodeTranslator translator;
            translator.SetTiming(timing);
            const uint64_t clocks =
                translated ? translator.RunTimed(m->cpu, 1) : TimedStep(m->cpu, *timing);
            EXPECT_EQ(clocks, timing == &TIMING_8088 ? 73u : 13u) << translated;
            EXPECT_EQ(m->cpu.AX, 21);
            EXPECT_EQ(m->cpu.IP, 0);
        }
    }
}

} // namespace
} // namespace vemlo::test
