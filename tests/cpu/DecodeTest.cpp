// Dispatch: undefined opcodes and group slots with the IP they push, the BIOS
// trap, coprocessor escapes, segment and repeat prefixes with their
// instruction counts, and operand resolution.
#include "cpu/TestMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace vemlo::test {
namespace {

// code at 1000:0200 -> the interrupt entered and the IP it pushed.
struct FaultCase {
    // Also the suffix of the generated test's name, so GoogleTest needs it unique within the table
    // and made of letters, digits or underscores.
    const char* name;
    std::vector<uint8_t> code;
    uint8_t vector;
    // Offset only; the segment pushed above it is checked against CODE_SEGMENT in the test.
    uint16_t pushedIp;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// One step is run and the handler is not, so the frame is still on top of the stack: word 0 is IP,
// word 1 CS and word 2 the flags.
TEST_P(Faults, EnterTheirInterruptWithTheStatedReturnAddress) {
    const FaultCase& c = GetParam();
    TestMachine m;
    m.Code(c.code);
    m.Run();
    ASSERT_TRUE(m.Entered(c.vector)) << std::hex << m.cpu.CS() << ":" << m.cpu.IP;
    EXPECT_EQ(m.StackWord(0), c.pushedIp);
    EXPECT_EQ(m.StackWord(1), TestMachine::CODE_SEGMENT);
}

constexpr uint16_t AT = TestMachine::CODE_OFFSET;

// An undefined opcode or slot mostly pushes the address of its own first byte, AT. INT, the divide
// error and the coprocessor escapes push the address after the whole instruction, displacement
// included: D8 06 34 12 gives AT + 4. The two cases whose operand is resolved first push one byte
// less than their length: 8C A7 34 12 is four bytes long and gives AT + 3.
INSTANTIATE_TEST_SUITE_P(
    Opcodes, Faults,
    ::testing::Values(
        FaultCase{"Undefined0F", {0x0F}, 6, AT}, FaultCase{"Undefined63", {0x63}, 6, AT},
        FaultCase{"UndefinedD6", {0xD6}, 6, AT},
        FaultCase{"TrapWrongThirdByte", {0xF1, 0x91, 0x15}, 6, AT},
        FaultCase{"TrapWrongSecondByte", {0xF1, 0x90}, 6, AT},
        FaultCase{"ShiftSlot6", {0xC0, 0xF0, 0x01}, 6, AT},
        FaultCase{"ShiftSlot6WithDisplacement", {0xD1, 0xB7, 0x34, 0x12}, 6, AT},
        FaultCase{"F6Slot1", {0xF6, 0xC8, 0x00}, 6, AT}, FaultCase{"FFSlot7", {0xFF, 0xF8}, 6, AT},
        FaultCase{"MovSregSlot4", {0x8E, 0xE0}, 6, AT},
        FaultCase{"FarCallThroughRegister", {0xFF, 0xD8}, 6, AT},
        FaultCase{"LesFromRegister", {0xC4, 0xC0}, 6, AT},
        // the operand is resolved before the reg field is found invalid
        FaultCase{"MovFromSreg4AfterDisp16", {0x8C, 0xA7, 0x34, 0x12}, 6, AT + 3},
        FaultCase{"FESlot2AfterDisp8", {0xFE, 0x57, 0x10}, 6, AT + 2},
        FaultCase{"EscapeWithDisp16", {0xD8, 0x06, 0x34, 0x12}, 7, AT + 4},
        FaultCase{"EscapeRegister", {0xDF, 0xC0}, 7, AT + 2},
        FaultCase{"Int21", {0xCD, 0x21}, 0x21, AT + 2}, FaultCase{"Int3", {0xCC}, 3, AT + 1},
        FaultCase{"DivideByZero", {0xF6, 0xF3}, 0, AT + 2}, // DIV BL, BL = 0
        FaultCase{"AamZero", {0xD4, 0x00}, 0, AT + 2}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Faults, InterruptEntryClearsIfAndTfAndPushesTheFlags) {
    TestMachine m;
    m.cpu.IF = 1;
    m.cpu.CF = 1;
    m.Code({0xCD, 0x21});
    m.Run();
    EXPECT_EQ(m.cpu.IF, 0u);
    EXPECT_EQ(m.cpu.TF, 0u);
    // 0xF203 is IF (0x0200) and CF (0x0001) over the bits that read as one, 0xF002. The pushed
    // copy is taken before IF is cleared, so a return from the interrupt can restore it.
    EXPECT_EQ(m.StackWord(2), 0xF203); // IF and CF as they were
    // The test machine's vector n leads to offset n * 4, here 0x84, so IP alone tells which vector
    // was taken.
    EXPECT_EQ(m.cpu.IP, 0x21 * 4);
}

struct ServiceLog {
    int calls = 0;
    // Starts at a value other than the expected 0, so a service that was never called cannot pass
    // the check.
    uint32_t lazyKind = 99;
    uint16_t ip = 0;
};

TEST(BiosTrap, CallsTheServiceWithFlagsUpToDateAndResumesAfterIt) {
    TestMachine m;
    ServiceLog log;
    BiosServiceTable table{};
    // The fourth byte of the trap, F1 91 14 05, picks this entry.
    table[5] = {[](void* c, CpuState& cpu) {
                    auto* l = static_cast<ServiceLog*>(c);
                    ++l->calls;
                    l->lazyKind = cpu.LazyKind;
                    l->ip = cpu.IP;
                    cpu.CF = 1; // a status for the caller
                },
                &log};
    m.cpu.Services = &table;
    m.cpu.AL() = 0xFF;
    m.Code({0x04, 0x01, 0xF1, 0x91, 0x14, 0x05}); // ADD AL,1 leaves flags pending
    m.Run(2);
    EXPECT_EQ(log.calls, 1);
    // Kind 0 means nothing is pending: the flags of the ADD were worked out before the call, so
    // the service can write CF directly.
    EXPECT_EQ(log.lazyKind, 0u);
    EXPECT_EQ(log.ip, AT + 6);
    EXPECT_EQ(m.cpu.IP, AT + 6);
    // 0xFF + 1 leaves AL zero, and the ZF from that must survive the service's own change to CF.
    EXPECT_EQ(m.cpu.ZF, 1u);
}

TEST(BiosTrap, EmptyEntryOrNoTableContinues) {
    TestMachine m;
    BiosServiceTable table{};
    // With a null table or a zeroed entry 7 the trap is simply a four-byte instruction that does
    // nothing.
    for (BiosServiceTable* t : {static_cast<BiosServiceTable*>(nullptr), &table}) {
        m.cpu.Services = t;
        // Code writes at the current IP, which the previous pass has moved on.
        m.cpu.IP = AT;
        m.Code({0xF1, 0x91, 0x14, 0x07});
        m.Run();
        EXPECT_EQ(m.cpu.IP, AT + 4);
    }
}

TEST(SegmentPrefix, OverridesOneInstructionAndCountsItself) {
    TestMachine m;
    m.cpu.BX = 0x0010;
    m.Poke(Linear(0x3000, 0x10), {0x11, 0x22}); // ES:BX
    m.Poke(Linear(0x2000, 0x10), {0x33, 0x44}); // DS:BX
    m.Code({0x26, 0x8B, 0x07, 0x8B, 0x0F});     // MOV AX,ES:[BX]; MOV CX,[BX]
    m.cpu.InstructionCount = 0;
    m.Run(2);
    EXPECT_EQ(m.cpu.AX, 0x2211);
    EXPECT_EQ(m.cpu.CX, 0x4433);
    // The core adds only the prefix; the instructions themselves are counted by the loop that
    // steps them, so two instructions with one prefix give 1.
    EXPECT_EQ(m.cpu.InstructionCount, 1u);
    m.cpu.IP = AT;
    m.Code({0x26, 0x26, 0x8B, 0x07});
    m.cpu.InstructionCount = 0;
    m.Run();
    EXPECT_EQ(m.cpu.AX, 0x2211);
    EXPECT_EQ(m.cpu.InstructionCount, 2u);
    // The override has to be undone after the instruction: DataBase is back at DS (2000h) and
    // StackDataBase at SS (4000h).
    EXPECT_EQ(m.cpu.DataBase, m.memory.data() + 0x20000);
    EXPECT_EQ(m.cpu.StackDataBase, m.memory.data() + 0x40000);
}

TEST(SegmentPrefix, EndlessPrefixesDoNotExhaustTheHostStack) {
    TestMachine m;
    SetSegment(m.cpu, SEG_CS, 0x5000);
    m.cpu.IP = 0;
    // The whole segment is filled, so even when IP wraps no opcode ever ends the run of prefixes.
    // A step can return only by giving up after a limited number of them.
    std::fill(m.memory.begin() + 0x50000, m.memory.begin() + 0x60000, 0x26); // ES: everywhere
    for (int i = 0; i < 5000; ++i)
        m.Run();
    EXPECT_EQ(m.cpu.PrefixDepth, 0u);
    // The abandoned override must not leak into the next step.
    EXPECT_EQ(m.cpu.DataBase, m.memory.data() + 0x20000);
    std::fill(m.memory.begin() + 0x50000, m.memory.begin() + 0x60000, 0xF3); // REP everywhere
    for (int i = 0; i < 5000; ++i)
        m.Run();
    EXPECT_EQ(m.cpu.PrefixDepth, 0u);
}

// Effective addresses: which base and which offset a form uses.
struct AddressCase {
    const char* name;
    std::vector<uint8_t> code;
    // A linear address, segment * 16 + offset: the segments in use are CS 1000h, DS 2000h, ES
    // 3000h and SS 4000h.
    uint32_t linear; // where the word is read from
};

class Addressing : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addressing, ReadsFromTheStatedSegmentAndOffset) {
    const AddressCase& c = GetParam();
    TestMachine m;
    m.cpu.BX = 0x0002;
    m.cpu.BP = 0x0100;
    m.cpu.SI = 0x0010;
    m.Poke(c.linear, {0xCD, 0xAB});
    m.Code(c.code);
    m.Run();
    EXPECT_EQ(m.cpu.AX, 0xABCD);
}

// Offsets are added modulo 64 KB before the base: BX 2 + FFFFh is 1, hence 0x20001 and not
// 0x30001. An 8-bit displacement is sign-extended: BP 100h + SI 10h - 2 is 10Eh, in SS because BP
// takes part.
INSTANTIATE_TEST_SUITE_P(
    Forms, Addressing,
    ::testing::Values(AddressCase{"BpUsesSS", {0x8B, 0x46, 0x02}, 0x40102},
                      AddressCase{"BpWithDsPrefix", {0x3E, 0x8B, 0x46, 0x02}, 0x20102},
                      AddressCase{"BxDisp16Wraps", {0x8B, 0x87, 0xFF, 0xFF}, 0x20001},
                      AddressCase{"BpSiDisp8Negative", {0x8B, 0x42, 0xFE}, 0x4010E},
                      AddressCase{"Direct", {0x8B, 0x06, 0x34, 0x12}, 0x21234},
                      AddressCase{"CsPrefixOnBx", {0x2E, 0x8B, 0x07}, 0x10002},
                      AddressCase{"SsPrefixOnBx", {0x36, 0x8B, 0x07}, 0x40002},
                      AddressCase{"MoffsWithEsPrefix", {0x26, 0xA1, 0x00, 0x01}, 0x30100}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(Lea, GivesTheOffsetWithOrWithoutPrefix) {
    for (const std::vector<uint8_t>& code :
         {std::vector<uint8_t>{0x8D, 0x42, 0x05}, std::vector<uint8_t>{0x26, 0x8D, 0x42, 0x05}}) {
        TestMachine m;
        m.cpu.BP = 0xFFF0;
        m.cpu.SI = 0x0020;
        m.Code(code);
        m.Run();
        EXPECT_EQ(m.cpu.AX, 0x0015); // BP+SI+5, wrapped
    }
}

TEST(RepeatPrefix, IgnoredBeforeOtherOpcodesAndCountsItself) {
    TestMachine m;
    m.Code({0xF3, 0x90, 0xF3, 0xB0, 0x05});
    m.cpu.InstructionCount = 0;
    m.Run(2);
    EXPECT_EQ(m.cpu.AL(), 5);
    EXPECT_EQ(m.cpu.IP, AT + 5);
    // Each of the two F3 bytes counts once, although neither repeats anything.
    EXPECT_EQ(m.cpu.InstructionCount, 2u);
}

TEST(RepeatPrefix, SegmentOverrideInsideChangesTheSourceForTheWholeRepetition) {
    TestMachine m;
    m.cpu.SI = 0x0000;
    m.cpu.DI = 0x0100;
    m.cpu.CX = 3;
    m.Poke(0x30000, {'a', 'b', 'c'});
    // Decoy bytes at DS:0; they would show up in the copy if the override were lost after the
    // first repetition.
    m.Poke(0x20000, {'x', 'y', 'z'});
    m.Code({0xF3, 0x26, 0xA4}); // REP ES: MOVSB
    m.cpu.InstructionCount = 0;
    m.Run();
    EXPECT_EQ(std::string(m.memory.begin() + 0x30100, m.memory.begin() + 0x30103), "abc");
    EXPECT_EQ(m.cpu.CX, 0);
    // Before a string instruction the prefixes add nothing to the count, unlike those before other
    // opcodes.
    EXPECT_EQ(m.cpu.InstructionCount, 0u);
    EXPECT_EQ(m.cpu.DataBase, m.memory.data() + 0x20000);
}

TEST(Lock, IsAOneByteNoOperation) {
    TestMachine m;
    m.Code({0xF0, 0x40});
    m.Run();
    // LOCK is a step of its own: the INC AX behind it has not run yet.
    EXPECT_EQ(m.cpu.IP, AT + 1);
    EXPECT_EQ(m.cpu.AX, 0);
}

} // namespace
} // namespace vemlo::test

namespace vemlo::test {
namespace {

// Run chains the dispatch from handler to handler; it must end exactly where
// the run loop, stepping one instruction at a time and counting prefixes
// again, reaches count, whatever count is relative to the chain length.
TEST(Run, EndsWhereSteppingReachesTheCount) {
    for (uint32_t count : {1u, 15u, 16u, 17u, 18u, 100u}) {
        TestMachine a, b;
        std::vector<uint8_t> code;
        // Each group is INC AX, ES: INC BX and INC CX, worth 4 counts with the prefix, so 60
        // groups (240) outlast the largest count.
        for (int i = 0; i < 60; ++i)
            code.insert(code.end(), {0x40, 0x26, 0x43, 0x41});
        a.Code(code);
        b.Code(code);
        a.cpu.InstructionCount = b.cpu.InstructionCount = 0;
        vemlo::Run(a.cpu, count);
        while (b.cpu.InstructionCount < count) {
            Step(b.cpu);
            // Step has already added any prefixes; this adds the instruction itself.
            ++b.cpu.InstructionCount;
        }
        EXPECT_EQ(a.cpu.IP, b.cpu.IP) << count;
        EXPECT_EQ(a.cpu.AX, b.cpu.AX);
        EXPECT_EQ(a.cpu.BX, b.cpu.BX);
        EXPECT_EQ(a.cpu.CX, b.cpu.CX);
        // Compared with each other and not with count, because a prefixed instruction can
        // overshoot it: 17 is reached after an INC AX, and the next one adds 2, so a count of 18
        // ends at 19.
        EXPECT_EQ(a.cpu.InstructionCount, b.cpu.InstructionCount) << count;
    }
}

} // namespace
} // namespace vemlo::test

namespace vemlo::test {
namespace {

TEST(Run, AServiceMayRunGuestCodeInsideAChain) {
    TestMachine m;
    BiosServiceTable table{};
    // IP is already past the trap when the service is called, so the nested run starts at the
    // first INC AX and the outer one goes on where it stopped.
    table[7] = {[](void*, CpuState& cpu) { vemlo::Run(cpu, 3); }, nullptr};
    m.cpu.Services = &table;
    m.Code({0xF1, 0x91, 0x14, 0x07, 0x40, 0x40, 0x40, 0x43, 0x43, 0x90});
    m.cpu.InstructionCount = 0;
    // The trap with the service's three INC AX ends its chain (it called out
    // of the core); the next one runs two INC BX.
    vemlo::Run(m.cpu, 6);
    EXPECT_EQ(m.cpu.AX, 3);
    EXPECT_EQ(m.cpu.BX, 2);
    EXPECT_EQ(m.cpu.IP, AT + 9);
    // One for the trap, three from the nested run and two for INC BX; the NOP at AT + 9 is not
    // reached.
    EXPECT_EQ(m.cpu.InstructionCount, 6u);
}

} // namespace
} // namespace vemlo::test
