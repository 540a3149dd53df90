// Instruction semantics the vectors cannot show: the 80186 additions, the
// defined shift counts, tracing after POPF and IRET, halting, WAIT, port
// order, and the repeated string instructions with the ranges they report.
#include "cpu/TestMachine.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

// Pokes short machine-code sequences into a guest, loads registers and flags, steps the CPU and
// compares the state that is left. Two parameterised suites take their cases from tables; the
// plain tests spell out sequences that need several steps or a prepared stack. Results are read
// from registers, stack words, the vector entered, the port log or the hook log. Code places its
// bytes at the current IP and leaves IP alone, so a test that reruns code or expects addresses
// relative to AT has to set IP back first. Unless a test changes them, data lies at DS 2000h, ES
// 3000h and SS 4000h.
constexpr uint16_t AT = TestMachine::CODE_OFFSET;

// Register-only cases: registers in, code, registers and flags out.
struct RegisterCase {
    // Becomes the gtest parameter name, so it must be unique within the table and hold only
    // letters, digits or underscores.
    const char* name;
    std::vector<uint8_t> code;
    uint16_t ax, bx, cx, dx;
    uint16_t flagsIn; // loaded before the code runs
    uint16_t wantAx, wantDx;
    // The mask limits the check to the flags a case is about. A bit in wantFlags that is missing
    // from flagsMask can never match, because the flags word is masked before the comparison.
    uint16_t flagsMask, wantFlags; // of the flags word after the code
};

class Registers : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(Registers, ComputeTheDefinedResult) {
    const RegisterCase& c = GetParam();
    TestMachine m;
    m.cpu.AX = c.ax, m.cpu.BX = c.bx, m.cpu.CX = c.cx, m.cpu.DX = c.dx;
    // Loading flags first gives ADC and SBB their carry-in, and lets a case show that a flag was
    // cleared or kept rather than merely left at zero.
    LoadFlagsWord(m.cpu, c.flagsIn);
    m.Code(c.code);
    m.Run();
    EXPECT_EQ(m.cpu.AX, c.wantAx);
    EXPECT_EQ(m.cpu.DX, c.wantDx);
    // BuildFlagsWord settles flags that are still pending from the last ALU operation; reading the
    // CF or OF field directly here could give a stale value.
    EXPECT_EQ(BuildFlagsWord(m.cpu) & c.flagsMask, c.wantFlags);
}

// Bit positions in the flags word, usable both as input for LoadFlagsWord and as masks on
// BuildFlagsWord.
constexpr uint16_t CF = 0x001, PF = 0x004, AF = 0x010, ZF = 0x040, SF = 0x080, OF = 0x800;

// Shift counts are reduced to five bits, so SAR by 20h is a count of 0 and changes no flag. RCL on
// a word turns 17 bits, carry included: 17 is a full turn, while 18 acts as 1 and moves the top
// bit of 8000h into CF. SHL AL by 8 on FFh still shifts bit 0 out last, giving CF, but by 9 a zero
// follows it. DAA on 9Ah adds 6 for A0h, then 60h, which wraps to 00h with CF and AF set.
INSTANTIATE_TEST_SUITE_P(
    Alu, Registers,
    ::testing::Values(
        RegisterCase{"AddAx1Wraps",
                     {0x05, 0x01, 0x00},
                     0xFFFF,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     CF | ZF | AF,
                     CF | ZF | AF},
        RegisterCase{"Add80hTo80h",
                     {0x00, 0xD8},
                     0x0080,
                     0x0080,
                     0,
                     0,
                     0,
                     0x0000,
                     0,
                     CF | ZF | OF | SF | PF | AF,
                     CF | ZF | OF | PF},
        RegisterCase{"Group83SignExtends", {0x83, 0xC0, 0xFF}, 5, 0, 0, 0, 0, 4, 0, CF, CF},
        RegisterCase{"StcAdcFF", {0x14, 0xFF}, 0x0005, 0, 0, 0, CF, 0x0005, 0, CF, CF},
        RegisterCase{"StcSbbFFFF", {0x1D, 0xFF, 0xFF}, 0xFFFF, 0, 0, 0, CF, 0xFFFF, 0, CF, CF},
        RegisterCase{"AdcCarryIntoSignOverflows",
                     {0x14, 0x7F},
                     0x0000,
                     0,
                     0,
                     0,
                     CF,
                     0x0080,
                     0,
                     OF | AF,
                     OF | AF},
        RegisterCase{
            "IncFFKeepsCarry", {0xFE, 0xC0}, 0x00FF, 0, 0, 0, 0, 0x0000, 0, CF | ZF | AF, ZF | AF},
        RegisterCase{"NegZero", {0xF6, 0xD8}, 0, 0, 0, 0, CF, 0, 0, CF, 0},
        RegisterCase{"Neg80h", {0xF6, 0xD8}, 0x80, 0, 0, 0, 0, 0x80, 0, CF | OF, CF | OF},
        RegisterCase{"AndAlAl",
                     {0x20, 0xC0},
                     0,
                     0,
                     0,
                     0,
                     CF | OF | AF,
                     0,
                     0,
                     CF | OF | AF | ZF | PF | SF,
                     ZF | PF},
        RegisterCase{"ShlBy9", {0xD2, 0xE0}, 0x00FF, 0, 9, 0, 0, 0x0000, 0, CF, 0},
        RegisterCase{"ShlBy8", {0xD2, 0xE0}, 0x00FF, 0, 8, 0, 0, 0x0000, 0, CF | ZF, CF | ZF},
        RegisterCase{"SarBy32DoesNothing",
                     {0xD2, 0xF8},
                     0x0080,
                     0,
                     0x20,
                     0,
                     CF | OF,
                     0x0080,
                     0,
                     CF | OF,
                     CF | OF},
        RegisterCase{"RolBy8DoesNothing", {0xD2, 0xC0}, 0x0081, 0, 8, 0, 0, 0x0081, 0, CF, 0},
        RegisterCase{"RolAxBy17", {0xD3, 0xC0}, 0x4000, 0, 17, 0, 0, 0x8000, 0, OF | CF, OF},
        RegisterCase{"RclAxBy17DoesNothing", {0xD3, 0xD0}, 0x8000, 0, 17, 0, 0, 0x8000, 0, CF, 0},
        RegisterCase{"RclAxBy18", {0xD3, 0xD0}, 0x8000, 0, 18, 0, 0, 0x0000, 0, CF | OF, CF | OF},
        RegisterCase{"SarImmediate", {0xC0, 0xF8, 0x03}, 0x0090, 0, 0, 0, 0, 0x00F2, 0, CF, 0},
        RegisterCase{"ShrKeepsOfForCountsAbove1",
                     {0xC1, 0xE8, 0x04},
                     0x8000,
                     0,
                     0,
                     0,
                     OF,
                     0x0800,
                     0,
                     OF,
                     OF},
        RegisterCase{"ImulImmediateMinus32768",
                     {0x69, 0xC3, 0x00, 0x80},
                     0,
                     1,
                     0,
                     0,
                     CF | OF,
                     0x8000,
                     0,
                     CF | OF,
                     0},
        RegisterCase{"ImulImm8Overflow",
                     {0x6B, 0xC3, 0x7F},
                     0,
                     0x0200,
                     0,
                     0,
                     0,
                     0xFE00,
                     0,
                     CF | OF,
                     CF | OF},
        RegisterCase{"MulSetsCarryFromHighHalf",
                     {0xF7, 0xE3},
                     0x1000,
                     0x0010,
                     0,
                     0,
                     0,
                     0x0000,
                     0x0001,
                     CF | OF,
                     CF | OF},
        RegisterCase{"DaaAfter9A", {0x27}, 0x009A, 0, 0, 0, 0, 0x0000, 0, CF | AF, CF | AF},
        RegisterCase{"AadBase10", {0xD5, 0x0A}, 0x0207, 0, 0, 0, 0, 0x001B, 0, ZF, 0},
        RegisterCase{"AamBase10", {0xD4, 0x0A}, 0x0063, 0, 0, 0, 0, 0x0909, 0, ZF, 0}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Divide, ErrorsLeaveRegistersAndPushTheNextIp) {
    struct Case {
        std::vector<uint8_t> code;
        uint16_t ax, bx, dx;
    };
    // The quotients miss their range in different ways: 1234h / 10h = 123h exceeds a byte,
    // FFFF8000h / -1 = +32768 exceeds a signed word, and -128 / 1 counts as out of range although
    // 80h could hold it.
    for (const Case& c : {Case{{0xF6, 0xF3}, 0x1234, 0x0000, 0},      // DIV BL by 0
                          Case{{0xF6, 0xF3}, 0x1234, 0x0010, 0},      // quotient 123h
                          Case{{0xF7, 0xFB}, 0x8000, 0xFFFF, 0xFFFF}, // IDIV: 8000h
                          Case{{0xF6, 0xFB}, 0xFF80, 0x0001, 0}}) {   // IDIV: -128
        TestMachine m;
        m.cpu.AX = c.ax, m.cpu.BX = c.bx, m.cpu.DX = c.dx;
        m.Code(c.code);
        m.Run();
        EXPECT_TRUE(m.Entered(0));
        // Both opcodes are two bytes long, so the saved IP points behind the divide and a
        // handler's IRET continues with the next instruction instead of repeating the fault.
        EXPECT_EQ(m.StackWord(0), AT + 2);
        EXPECT_EQ(m.cpu.AX, c.ax);
        EXPECT_EQ(m.cpu.DX, c.dx);
    }
}

TEST(Stack, PushaPopaEnterLeave) {
    TestMachine m;
    m.cpu.SP = 0x0100;
    // Distinct values make a swapped register in the push or pop order visible.
    m.cpu.AX = 1, m.cpu.CX = 2, m.cpu.DX = 3, m.cpu.BX = 4, m.cpu.BP = 6, m.cpu.SI = 7,
    m.cpu.DI = 8;
    m.Code({0x60});
    m.Run();
    // Eight words take 16 bytes: 0100h - 10h = 00F0h.
    EXPECT_EQ(m.cpu.SP, 0x00F0);
    // The order is AX, CX, DX, BX, SP, BP, SI, DI, so counting up from the top of the stack, DI is
    // word 0 and SP is word 3.
    EXPECT_EQ(m.StackWord(3), 0x0100); // the SP from before
    // Cleared so that the values checked below can only come from POPA.
    m.cpu.AX = m.cpu.BX = m.cpu.DI = 0;
    m.Code({0x61});
    m.Run();
    EXPECT_EQ(m.cpu.AX, 1);
    EXPECT_EQ(m.cpu.BX, 4);
    EXPECT_EQ(m.cpu.DI, 8);
    EXPECT_EQ(m.cpu.SP, 0x0100);

    m.cpu.BP = 0x0200;
    // This word at SS:01FE stands for the outer procedure's frame pointer, which a nested ENTER
    // copies from just below the old BP.
    m.Poke(Linear(0x4000, 0x01FE), {0xEF, 0xBE});
    // Level 2 pushes the old BP at 00FEh, copies one outer pointer to 00FCh and pushes the new
    // frame pointer 00FEh at 00FAh. With no locals requested, SP stays there.
    m.Code({0xC8, 0x00, 0x00, 0x02}); // ENTER 0,2
    m.Run();
    EXPECT_EQ(m.cpu.SP, 0x00FA);
    EXPECT_EQ(m.cpu.BP, 0x00FE);
    EXPECT_EQ(m.StackWord(0), 0x00FE); // frame
    EXPECT_EQ(m.StackWord(1), 0xBEEF); // copied from [BP-2]
    EXPECT_EQ(m.StackWord(2), 0x0200); // old BP
    // LEAVE sets SP to BP (00FEh) and pops the old BP, which drops the copied pointers without
    // counting them.
    m.Code({0xC9});
    m.Run();
    EXPECT_EQ(m.cpu.BP, 0x0200);
    EXPECT_EQ(m.cpu.SP, 0x0100);
    m.Code({0xC8, 0x04, 0x00, 0x00}); // ENTER 4,0 = PUSH BP; MOV BP,SP; SUB SP,4
    m.Run();
    EXPECT_EQ(m.cpu.BP, 0x00FE);
    EXPECT_EQ(m.cpu.SP, 0x00FA);
}

TEST(Control, CallFarThroughAPointerThePushesOverwrite) {
    TestMachine m;
    SetSegment(m.cpu, SEG_DS, 0x4000); // the pointer lies on the stack
    m.cpu.SP = 0x0104;
    // With SP at 0104h the two pushes land at 0102h and 0100h, exactly on the four pointer bytes
    // at DS:BX.
    m.cpu.BX = 0x0100;
    m.Poke(0x40100, {0x11, 0x11, 0x22, 0x22});
    m.Code({0xFF, 0x1F}); // CALL FAR [BX]
    m.Run();
    // The pushes stored CS at 0102h and IP at 0100h before the pointer was read.
    EXPECT_EQ(m.cpu.CS(), TestMachine::CODE_SEGMENT);
    // The call therefore jumps to its own return address. Had the pointer been fetched before the
    // pushes, control would be at 2222:1111.
    EXPECT_EQ(m.cpu.IP, AT + 2);
}

TEST(Control, LoopCountsDownAndBoundChecksSigned) {
    TestMachine m;
    m.cpu.CX = 1;
    m.Code({0xE2, 0x10});
    m.Run();
    EXPECT_EQ(m.cpu.CX, 0);
    EXPECT_EQ(m.cpu.IP, AT + 2);
    // Second pass with CX already 0: LOOP decrements before testing, so CX becomes FFFFh and the
    // jump is taken.
    m.cpu.IP = AT;
    m.Run();
    EXPECT_EQ(m.cpu.CX, 0xFFFF);
    EXPECT_EQ(m.cpu.IP, AT + 2 + 0x10);

    m.cpu.IP = AT;
    m.cpu.AX = 0xFFFF;
    m.cpu.BX = 0x0010;
    // Lower bound 0 and upper bound 10, stored as two little-endian words; AX holds -1 and lies
    // below the range.
    m.Poke(0x20010, {0x00, 0x00, 0x0A, 0x00});
    m.Code({0x62, 0x07}); // BOUND AX,[BX]
    m.Run();
    EXPECT_TRUE(m.Entered(5));
    EXPECT_EQ(m.StackWord(0), AT + 2);
}

TEST(Trace, PopfWithTfRunsOneInstructionThenInterrupt1) {
    TestMachine m;
    m.Poke(Linear(0x4000, m.cpu.SP), {0x00, 0x01}); // TF
    m.Code({0x9D, 0x40, 0x40});                     // POPF; INC AX; INC AX
    // Zeroed so the last check sees what this run alone adds: POPF and the instruction traced
    // after it count as one together.
    m.cpu.InstructionCount = 0;
    // A single step covers both the POPF and the first INC, because the traced instruction runs
    // before the step ends.
    m.Run();
    EXPECT_EQ(m.cpu.AX, 1);
    EXPECT_TRUE(m.Entered(1));
    // The second INC has not run; it is where the handler would return to.
    EXPECT_EQ(m.StackWord(0), AT + 2);
    // Entry clears TF, otherwise the handler itself would be traced.
    EXPECT_EQ(m.cpu.TF, 0u);
    EXPECT_EQ(m.cpu.InstructionCount, 1u);
}

TEST(Trace, IretWithTfTracesTheInstructionItReturnsTo) {
    TestMachine m;
    // frame: IP 0300h, CS 1000h, flags with TF
    m.Poke(Linear(0x4000, m.cpu.SP), {0x00, 0x03, 0x00, 0x10, 0x00, 0x01});
    // Linear address of 1000:0300, the target in the frame above.
    m.Poke(0x10300, {0x43}); // INC BX
    m.Code({0xCF});
    m.Run();
    EXPECT_EQ(m.cpu.BX, 1);
    EXPECT_TRUE(m.Entered(1));
    EXPECT_EQ(m.StackWord(0), 0x0301);
}

TEST(Trace, ChainedPopfsTrapOncePerInstruction) {
    TestMachine m;
    m.cpu.SP = 0x0100;
    // Every word a POPF can take from here has TF set, so the traced POPF sets TF again and could
    // start another trace inside the first.
    for (uint16_t a = 0x0100; a < 0x0200; a += 2)
        m.Poke(Linear(0x4000, a), {0x00, 0x01});
    std::vector<uint8_t> popfs(64, 0x9D);
    m.Code(popfs);
    m.Run();
    EXPECT_TRUE(m.Entered(1));
    // Trapping has to end the chain after two instructions. Nesting one trace in the next would
    // run further along the 64 POPFs and push a later IP.
    EXPECT_EQ(m.StackWord(0), AT + 2); // after the second POPF, the traced one
}

TEST(Halt, StaysOnItselfUntilAnInterruptReturnsPastIt) {
    TestMachine m;
    m.Code({0xF4, 0x40});
    // Several steps show that HLT is executed again in place instead of falling through to the INC
    // behind it.
    m.Run(3);
    EXPECT_EQ(m.cpu.IP, AT);
    EXPECT_EQ(m.cpu.Halted, 1u);
    EnterInterrupt(m.cpu, 8);
    EXPECT_EQ(m.cpu.Halted, 0u);
    // The interrupt entry moves the saved IP past the one-byte HLT; saving AT would send the
    // handler's IRET back into the halt.
    EXPECT_EQ(m.StackWord(0), AT + 1);
}

TEST(Wait, DoesNothingAndContinues) {
    TestMachine m;
    m.cpu.IF = 1;
    m.Code({0x9B, 0x40});
    // Two steps, so the INC AX proves that execution went on after WAIT.
    m.Run(2);
    EXPECT_EQ(m.cpu.AX, 1);
    EXPECT_EQ(m.cpu.IF, 1u);
}

TEST(Ports, WordsAreTwoByteAccessesInOrder) {
    TestMachine m;
    m.Code({0xE5, 0x60}); // IN AX,60h
    m.Run();
    // The test ports answer the first read with 40h and the second with 41h whatever the port
    // number, so the value itself shows that the low byte came first.
    EXPECT_EQ(m.cpu.AX, 0x4140);
    m.cpu.DX = 0x03F8;
    m.Code({0xEF}); // OUT DX,AX
    m.Run();
    using P = std::tuple<char, uint16_t, uint8_t>;
    EXPECT_EQ(m.ports,
              (std::vector<P>{
                  {'r', 0x60, 0x40}, {'r', 0x61, 0x41}, {'w', 0x3F8, 0x40}, {'w', 0x3F9, 0x41}}));
    // Drops the installed port handlers to reach the default for an unhandled read.
    m.cpu.Ports = {};
    m.Code({0xE4, 0x10});
    m.Run();
    EXPECT_EQ(m.cpu.AL(), 0xFF); // nothing installed reads FFh
}

// Repeated stores: what they store and the one range they report.
struct BlockCase {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t es, di, cx;
    // Copied into DF: true makes DI count down.
    bool down;
    // A 'k' entry holds the first and the last linear address of the block, both inclusive: 2000
    // words from B8000h end at B8F9Fh.
    std::vector<HookCall> hooks;
    uint16_t wantDi;
};

class RepeatedStores : public ::testing::TestWithParam<BlockCase> {};

TEST_P(RepeatedStores, ReportTheirRangeOnce) {
    const BlockCase& c = GetParam();
    TestMachine m;
    SetSegment(m.cpu, SEG_ES, c.es);
    m.cpu.DI = c.di, m.cpu.CX = c.cx, m.cpu.DF = c.down;
    m.cpu.AX = 0x0720;
    m.Code(c.code);
    m.Run();
    // Compares the complete log, so an additional hook call per element would fail as well as a
    // wrong range.
    EXPECT_EQ(m.hooks, c.hooks);
    EXPECT_EQ(m.cpu.DI, c.wantDi);
    EXPECT_EQ(m.cpu.CX, 0);
}

// Downwards, three words at offsets 10h, 0Eh and 0Ch cover 0Ch to 11h, because the first word also
// fills 11h, and DI ends at 0Ah. When DI wraps, as with four bytes from FFFEh, the range is
// widened to the whole 64K segment. A zero count still reports one element at the start.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RepeatedStores,
    ::testing::Values(
        BlockCase{"FillTextScreen",
                  {0xF3, 0xAB},
                  0xB800,
                  0,
                  2000,
                  false,
                  {{'k', 0xB8000, 0xB8F9F}},
                  4000},
        BlockCase{"OneByte", {0xF3, 0xAA}, 0xB800, 0, 1, false, {{'k', 0xB8000, 0xB8000}}, 1},
        BlockCase{
            "Downwards", {0xF3, 0xAB}, 0xB800, 0x10, 3, true, {{'k', 0xB800C, 0xB8011}}, 0x000A},
        BlockCase{"ZeroCountStillNamesTheStart",
                  {0xF3, 0xAB},
                  0xB800,
                  0x20,
                  0,
                  false,
                  {{'k', 0xB8020, 0xB8021}},
                  0x20},
        BlockCase{"BelowTheBoundaryNoHook", {0xF3, 0xAB}, 0x5000, 0, 100, false, {}, 200},
        BlockCase{
            "WrappingDi", {0xF3, 0xAA}, 0xB800, 0xFFFE, 4, false, {{'k', 0xB8000, 0xC7FFF}}, 2}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(RepeatedStores, StoreIntoTheFirst64KKeepsTheMirror) {
    TestMachine m;
    SetSegment(m.cpu, SEG_ES, 0x0000);
    // Eight words fill 0800h to 080Fh, so the last one starts at 080Eh.
    m.cpu.DI = 0x0800, m.cpu.CX = 8, m.cpu.AX = 0x5A5A;
    m.Code({0xF3, 0xAB});
    m.Run();
    // Looking at the last word through its copy 1 MB higher shows that the mirror followed to the
    // end of the block, not just its first element.
    EXPECT_EQ(m.Peek16(0x10080E), 0x5A5A);
    EXPECT_TRUE(m.hooks.empty());
}

TEST(Strings, MovsWithZeroCountAndDownwardWords) {
    TestMachine m;
    m.cpu.CX = 0;
    m.cpu.SI = 0x10, m.cpu.DI = 0x20;
    m.Code({0xF3, 0xA4});
    m.Run();
    EXPECT_EQ(m.cpu.SI, 0x10);
    EXPECT_EQ(m.cpu.DI, 0x20);
    EXPECT_EQ(m.memory[0x30020], 0);

    m.cpu.IP = AT;
    m.Code({0xF3, 0xA5});
    // Words move from offsets 4, 2 and 0; one more step of -2 leaves both indexes at FFFEh.
    m.cpu.DF = 1, m.cpu.CX = 3, m.cpu.SI = 4, m.cpu.DI = 4;
    m.Poke(0x20000, {1, 2, 3, 4, 5, 6});
    m.Run();
    EXPECT_EQ(m.cpu.SI, 0xFFFE);
    EXPECT_EQ(m.cpu.DI, 0xFFFE);
    EXPECT_EQ(std::vector<uint8_t>(m.memory.begin() + 0x30000, m.memory.begin() + 0x30006),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(Strings, RepeCmpsStopsAtTheFirstDifference) {
    TestMachine m;
    m.Poke(0x20000, {'A', 'B', 'C', 'D', 'E'});
    m.Poke(0x30000, {'A', 'B', 'X', 'D', 'E'});
    m.cpu.CX = 5;
    m.Code({0xF3, 0xA6});
    m.Run();
    // Three pairs are compared, the differing one included, so CX goes from 5 to 2 and SI and DI
    // stand one past the difference.
    EXPECT_EQ(m.cpu.CX, 2);
    EXPECT_EQ(m.cpu.ZF, 0u);
    EXPECT_EQ(m.cpu.SI, 3);
    EXPECT_EQ(m.cpu.DI, 3);
    EXPECT_EQ(BuildFlagsWord(m.cpu) & CF, CF); // 'C' < 'X'
}

TEST(Strings, RepneScasWithZeroCountLeavesTheFlags) {
    TestMachine m;
    // No element is compared when CX is 0, so these two flags must come through unchanged.
    LoadFlagsWord(m.cpu, ZF | CF);
    m.cpu.CX = 0;
    m.Code({0xF2, 0xAE});
    m.Run();
    EXPECT_EQ(BuildFlagsWord(m.cpu) & (ZF | CF), ZF | CF);
    EXPECT_EQ(m.cpu.DI, 0);
}

TEST(Strings, SegmentPrefixChangesOnlyTheSource) {
    TestMachine m;
    // The byte sits at ES:SI. DS:SI holds no such value, so an ignored prefix would copy something
    // else, while the destination is ES:DI with or without a prefix.
    m.Poke(0x30000, {0x77});
    m.Code({0x26, 0xA4}); // ES: MOVSB
    m.cpu.DI = 0x0040;
    m.Run();
    EXPECT_EQ(m.memory[0x30040], 0x77);
}

TEST(Strings, InswReadsPortThenPortPlusOne) {
    TestMachine m;
    m.cpu.DX = 0x03F8;
    m.Code({0x6D});
    m.Run();
    // Low byte from the first port, high byte from the second, stored at ES:DI.
    EXPECT_EQ(m.Peek16(0x30000), 0x4140);
    EXPECT_EQ(std::get<1>(m.ports.at(0)), 0x3F8);
    EXPECT_EQ(std::get<1>(m.ports.at(1)), 0x3F9);
}

} // namespace
} // namespace vemlo::test

namespace vemlo::test {
namespace {

TEST(ServiceEntry, InterruptFromServiceAndReturnKeepTheServiceFlags) {
    TestMachine m;
    m.cpu.IF = 1;
    m.cpu.IP = 0x0304; // as after a trap sequence
    EnterInterruptFromService(m.cpu, 0x1B);
    EXPECT_TRUE(m.Entered(0x1B));
    EXPECT_EQ(m.StackWord(0), 0x0304);
    EXPECT_EQ(m.StackWord(1), TestMachine::CODE_SEGMENT);
    // Taken with the three-word frame in place, so the return has to raise SP by 6.
    const uint16_t sp = m.cpu.SP;
    m.cpu.CF = 1; // a status the service sets for its caller
    ReturnFromServiceInterrupt(m.cpu);
    EXPECT_EQ(m.cpu.CS(), TestMachine::CODE_SEGMENT);
    EXPECT_EQ(m.cpu.IP, 0x0304);
    EXPECT_EQ(m.cpu.SP, sp + 6); // the flags word is dropped, not loaded
    EXPECT_EQ(m.cpu.CF, 1u);
    // The saved flags are not loaded, so IF has to be 1 here by other means than the frame.
    EXPECT_EQ(m.cpu.IF, 1u);
}

TEST(ServiceEntry, CallGuestFarReturnsThroughRetf) {
    TestMachine m;
    m.cpu.IP = 0x0304;
    CallGuestFar(m.cpu, 0x5000, 0x0010);
    EXPECT_EQ(m.cpu.CS(), 0x5000);
    // CodeBase is the host pointer cached for CS and has to move along with it, or the next fetch
    // would read from the old segment.
    EXPECT_EQ(m.cpu.CodeBase, m.memory.data() + 0x50000);
    m.Poke(0x50010, {0xCB}); // RETF
    m.Run();
    // RETF pops the return address that CallGuestFar pushed from the CS and IP before the call.
    EXPECT_EQ(m.cpu.CS(), TestMachine::CODE_SEGMENT);
    EXPECT_EQ(m.cpu.IP, 0x0304);
}

TEST(Trace, PopfUnderAPrefixDoesNotLendTheOverride) {
    TestMachine m;
    m.Poke(Linear(0x4000, m.cpu.SP), {0x00, 0x01}); // TF
    m.cpu.BX = 0x10;
    m.Poke(0x20010, {0x34, 0x12});    // DS:BX
    m.Poke(0x30010, {0x78, 0x56});    // ES:BX
    m.Code({0x26, 0x9D, 0x8B, 0x07}); // ES: POPF; MOV AX,[BX]
    m.Run();
    // POPF and the traced MOV run in the same step; an ES override surviving the first would load
    // 5678h.
    EXPECT_EQ(m.cpu.AX, 0x1234);
    EXPECT_TRUE(m.Entered(1));
}

TEST(Xlat, TableOffsetWrapsWithinTheSegment) {
    TestMachine m;
    SetSegment(m.cpu, SEG_DS, 0xFFFF); // without the wrap this would read past the block
    m.cpu.BX = 0xFFFF;
    m.cpu.AX = 0x00FF;
    // BX + AL = FFFFh + FFh = 100FEh, cut to 16 bits gives offset 00FEh.
    m.Poke(0xFFFF0 + 0x00FE, {0x66});
    m.Code({0xD7});
    m.Run();
    EXPECT_EQ(m.cpu.AL(), 0x66);
}

} // namespace
} // namespace vemlo::test
