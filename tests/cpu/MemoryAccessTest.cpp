// The register file after reset, the flags word, and the three ways the CPU
// reaches guest memory: reads, the write path with its boundary and hooks,
// and the stack, including the 1 MB wrap kept by the mirror.
#include "cpu/TestMachine.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

TEST(CpuReset, StartsAt0070_0100WithClearFlags) {
    std::vector<uint8_t> memory(GUEST_MEMORY_SIZE);
    CpuState cpu;
    cpu.AX = 0x1234;
    cpu.CF = 1;
    cpu.InstructionCount = 77;
    InitCpu(cpu, memory.data(), 736);
    EXPECT_EQ(cpu.AX, 0);
    EXPECT_EQ(cpu.CF, 0u);
    EXPECT_EQ(cpu.InstructionCount, 77u); // the run loop owns the count
    EXPECT_EQ(cpu.WriteBoundary, 736u * 1024);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(cpu.SegmentRegisters[s], 0x0070);
    EXPECT_EQ(cpu.IP, 0x0100);
    for (uint8_t* base :
         {cpu.CodeBase, cpu.DataBase, cpu.ExtraBase, cpu.StackBase, cpu.StackDataBase})
        EXPECT_EQ(base, memory.data() + 0x700);
    cpu.AX = 0xBEEF;
    EXPECT_EQ(cpu.AL(), 0xEF);
    EXPECT_EQ(cpu.AH(), 0xBE);
}

// A service handed a CpuState that never met InitCpu still reaches its byte
// and segment registers.
TEST(CpuReset, RegistersAreBoundFromConstruction) {
    CpuState cpu;
    EXPECT_EQ(cpu.AL(), 0);
    cpu.BX = 0x1234;
    EXPECT_EQ(cpu.BH(), 0x12);
    cpu.DL() = 0x80;
    cpu.CH() = 0x4F;
    EXPECT_EQ(cpu.DX, 0x0080);
    EXPECT_EQ(cpu.CX, 0x4F00);
    cpu.SegmentRegisters[SEG_DS] = 0x0040;
    EXPECT_EQ(cpu.DS(), 0x0040);
}

TEST(FlagsWord, BuildsFixedBitsAndLoadsOnlyFlagBits) {
    TestMachine m;
    EXPECT_EQ(BuildFlagsWord(m.cpu), 0xF002);
    LoadFlagsWord(m.cpu, 0xFFFF);
    EXPECT_EQ(BuildFlagsWord(m.cpu), 0xFFD7);
    LoadFlagsWord(m.cpu, 0x0000);
    EXPECT_EQ(BuildFlagsWord(m.cpu), 0xF002);
}

TEST(FlagsWord, PushfAndPopfRoundTrip) {
    TestMachine m;
    m.Code({0x9C}); // PUSHF with every flag clear
    m.Run();
    EXPECT_EQ(m.StackWord(0), 0xF002);
    m.Poke(Linear(0x4000, m.cpu.SP), {0xFF, 0xFF});
    m.Code({0x9D, 0x9C}); // POPF FFFFh (TF set: the PUSHF runs as the traced instruction)
    m.Run();
    EXPECT_TRUE(m.Entered(1));
    EXPECT_EQ(m.StackWord(3), 0xFFD7); // below the interrupt frame: the PUSHF image
}

TEST(FlagsWord, SignAndOverflowCompareAsTruthValues) {
    TestMachine m;
    m.Poke(Linear(0x4000, m.cpu.SP), {0x80, 0x08}); // SF and OF set: stored as 80h, 800h
    m.Code({0x9D, 0x7C, 0x10});                     // POPF; JL +10h
    m.Run(2);
    EXPECT_EQ(m.cpu.IP, TestMachine::CODE_OFFSET + 3); // not taken
    m.cpu.IP = TestMachine::CODE_OFFSET + 1;
    m.Code({0x7D, 0x10}); // JGE +10h
    m.Run();
    EXPECT_EQ(m.cpu.IP, TestMachine::CODE_OFFSET + 3 + 0x10);
}

TEST(MemoryRead, WordAtOffsetFFFFTakesTheNextLinearByte) {
    TestMachine m;
    SetSegment(m.cpu, SEG_DS, 0x1000);
    m.Poke(0x1FFFF, {0x34});
    m.Poke(0x20000, {0x12});
    m.Poke(0x10000, {0x99});    // offset 0 of the same segment must not be used
    m.Code({0xA1, 0xFF, 0xFF}); // MOV AX,[FFFFh]
    m.Run();
    EXPECT_EQ(m.cpu.AX, 0x1234);
}

// Which stores are direct and which reach the hooks, by target.
struct WriteCase {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t es;
    uint16_t di;
    std::vector<HookCall> hooks;
};

class WritePath : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritePath, ReachesHooksOnlyAtOrAboveTheBoundary) {
    const WriteCase& c = GetParam();
    TestMachine m;
    SetSegment(m.cpu, SEG_ES, c.es);
    m.cpu.DI = c.di;
    m.cpu.AX = 0xA55A;
    m.Code(c.code);
    m.Run();
    EXPECT_EQ(m.hooks, c.hooks);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WritePath,
    ::testing::Values(
        WriteCase{"ByteBelowBoundary", {0x26, 0x88, 0x05}, 0x9000, 0xFFFF, {}},
        WriteCase{"ByteAtVideo", {0x26, 0x88, 0x05}, 0xB800, 0x0000, {{'b', 0xB8000, 0x5A}}},
        WriteCase{"WordAtVideo", {0x26, 0x89, 0x05}, 0xB800, 0x0010, {{'w', 0xB8010, 0xA55A}}},
        WriteCase{"WordDecidedByLowByte", {0x26, 0x89, 0x05}, 0xB000, 0x7FFF, {}},
        WriteCase{"RegisterOperand", {0x88, 0xC4}, 0xB800, 0, {}}, // MOV AH,AL
        WriteCase{"WrapArea", {0x26, 0x88, 0x05}, 0xFFFF, 0x0020, {{'b', 0x100010, 0x5A}}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(WritePath, RegisterTargetsIgnoreTheBoundaryEvenWhenItIsLow) {
    TestMachine m(64);
    m.cpu.AX = 0x0102;
    m.Code({0x01, 0xC3}); // ADD BX,AX through the r/m form
    m.Run();
    EXPECT_EQ(m.cpu.BX, 0x0102);
    EXPECT_TRUE(m.hooks.empty());
}

TEST(Mirror, StoresBelow64KAreSeenAbove1MB) {
    TestMachine m;
    SetSegment(m.cpu, SEG_ES, 0x0000);
    m.cpu.DI = 0x0500;
    m.cpu.AX = 0x7788;
    m.Code({0x26, 0x89, 0x05}); // MOV ES:[DI],AX
    m.Run();
    EXPECT_EQ(m.Peek16(0x100500), 0x7788);
    // and read back through FFFF:0510, which wraps past 1 MB
    SetSegment(m.cpu, SEG_DS, 0xFFFF);
    m.Code({0x8B, 0x1E, 0x10, 0x05}); // MOV BX,[0510h]
    m.Run();
    EXPECT_EQ(m.cpu.BX, 0x7788);
}

TEST(Mirror, WithoutHooksStoresAbove1MBReachLowMemory) {
    TestMachine m(1024);
    m.cpu.Hooks = {};
    SetSegment(m.cpu, SEG_ES, 0xFFFF);
    m.cpu.DI = 0x0030;
    m.cpu.AX = 0x4321;
    m.Code({0x26, 0x89, 0x05});
    m.Run();
    EXPECT_EQ(m.Peek16(0x00020), 0x4321);
    EXPECT_EQ(m.Peek16(0x100020), 0x4321);
}

TEST(Stack, PushAtZeroWrapsToFFFE) {
    TestMachine m;
    m.cpu.SP = 0;
    m.cpu.BX = 0xCAFE;
    m.Code({0x53}); // PUSH BX
    m.Run();
    EXPECT_EQ(m.cpu.SP, 0xFFFE);
    EXPECT_EQ(m.Peek16(0x4FFFE), 0xCAFE);
    m.Code({0x5A}); // POP DX
    m.Run();
    EXPECT_EQ(m.cpu.DX, 0xCAFE);
    EXPECT_EQ(m.cpu.SP, 0);
}

TEST(Stack, PushesIgnoreTheHooksAndKeepTheMirror) {
    TestMachine m;
    SetSegment(m.cpu, SEG_SS, 0xB800); // a stack in video memory is stored directly
    m.Code({0x50});
    m.Run();
    EXPECT_TRUE(m.hooks.empty());
    SetSegment(m.cpu, SEG_SS, 0x0000);
    m.cpu.SP = 0x0400;
    m.cpu.AX = 0x1357;
    m.Code({0x50});
    m.Run();
    EXPECT_EQ(m.Peek16(0x1003FE), 0x1357);
}

TEST(Stack, PushSpStoresTheDecrementedValueInBothForms) {
    for (const std::vector<uint8_t>& code :
         {std::vector<uint8_t>{0x54}, std::vector<uint8_t>{0xFF, 0xF4}}) {
        TestMachine m;
        m.cpu.SP = 0x0100;
        m.Code(code);
        m.Run();
        EXPECT_EQ(m.StackWord(0), 0x00FE);
    }
}

TEST(PublicAccess, LinearReadsAndWritesWrapIntoTheBlock) {
    TestMachine m;
    WriteByte(m.cpu, 0x00042, 0x5C);
    EXPECT_EQ(ReadByte(m.cpu, 0x100042), 0x5C);
    EXPECT_EQ(ReadByte(m.cpu, 0x200042), 0x5C); // beyond the block: taken modulo 1 MB
    WriteWord(m.cpu, 0xB8000, 0x0741);
    EXPECT_EQ(m.hooks, (std::vector<HookCall>{{'w', 0xB8000, 0x0741}}));
}

} // namespace
} // namespace vemlo::test
