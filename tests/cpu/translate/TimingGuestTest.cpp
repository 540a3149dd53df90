// The timing guest (guest/machine/timing.asm) through the translation tier
// and through the interpreter, each counting its processor's clocks, with
// the BIOS tick moved on for every tick's worth of clocks at the same
// instruction in both: the same clocks and registers after every run of the
// tier, through all of the guest's loops to its lines of results, and the
// same memory at the end.
#include "cpu/CycleCount.h"
#include "cpu/TestMachine.h"
#include "cpu/translate/CodeTranslator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace vemlo::test {
namespace {

constexpr uint16_t GUEST_SEGMENT = 0x1000;
constexpr uint32_t BIOS_TICK = 0x46C;

std::vector<uint8_t> TimingGuest() {
    std::ifstream in(VEMLO_MACHINE_GUEST_DIR "/timing.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the guest wrote to COM1.
std::string Com1Text(const TestMachine& m) {
    std::string text;
    for (const auto& [kind, port, value] : m.ports)
        if (kind == 'w' && port == 0x3F8) text += char(value);
    return text;
}

TEST(TimedTranslation, TheTimingGuestTakesTheInterpretersClocks) {
    const std::vector<uint8_t> guest = TimingGuest();
    ASSERT_FALSE(guest.empty());
    struct Processor {
        const CpuTiming* Timing;
        uint64_t ClocksPerTick; // 65536 / 1 193 180 s
    };
    for (const Processor p : {Processor{&TIMING_8088, 262104}, Processor{&TIMING_80286, 439403}}) {
        auto a = std::make_unique<TestMachine>();
        auto b = std::make_unique<TestMachine>();
        for (TestMachine* m : {a.get(), b.get()}) {
            m->Poke(Linear(GUEST_SEGMENT, 0), guest);
            SetSegment(m->cpu, SEG_CS, GUEST_SEGMENT);
            m->cpu.IP = 0;
        }
        CodeTranslator translator;
        translator.SetTiming(p.Timing);
        uint64_t tier = 0, interpreter = 0, nextTick = p.ClocksPerTick;
        // Until its INT 15h to shut the machine down leads out of the guest.
        while (b->cpu.CS() == GUEST_SEGMENT) {
            b->cpu.QuietLimit.store(UINT32_MAX);
            tier += translator.RunTimed(b->cpu, nextTick - tier);
            while (a->cpu.InstructionCount < b->cpu.InstructionCount) {
                interpreter += TimedStep(a->cpu, *p.Timing);
                ++a->cpu.InstructionCount;
            }
            ASSERT_EQ(interpreter, tier) << "instruction " << b->cpu.InstructionCount;
            ASSERT_EQ(a->cpu.IP, b->cpu.IP) << "instruction " << b->cpu.InstructionCount;
            ASSERT_EQ(std::memcmp(a->cpu.Words, b->cpu.Words, sizeof a->cpu.Words), 0);
            for (; tier >= nextTick; nextTick += p.ClocksPerTick) {
                for (TestMachine* m : {a.get(), b.get()})
                    WriteWord(m->cpu, BIOS_TICK, uint16_t(m->Peek16(BIOS_TICK) + 1));
                translator.NoteOutsideWork();
            }
        }
        EXPECT_TRUE(a->memory == b->memory);
        const std::string text = Com1Text(*b);
        EXPECT_EQ(text, Com1Text(*a));
        for (const char* loop : {"register ", "mul ", "div ", "memory ", "jump ", "move64k "})
            EXPECT_NE(text.find(loop), std::string::npos) << text;
        std::printf("%s", text.c_str());
    }
}

} // namespace
} // namespace vemlo::test
