// The guest address map as the write path sees it: what is stored, what is
// reported to the video adapter, what is dropped, the mirror of the first
// 64 KB above 1 MB, and the memory sizes read from the settings.
#include "machine/BiosDataArea.h"
#include "machine/MachineFixture.h"

#include <cstring>

namespace vemlo::test {
namespace {

class GuestMemoryTest : public MachineFixture, VideoMemoryObserver {
  protected:
    void Build() {
        machine.Memory.ObserveVideoMemory(*this);
        BuildMachine();
    }
    void VideoMemoryChanged(uint32_t address, uint32_t length) override {
        reports.push_back({address, length});
    }
    struct Report {
        uint32_t address, length;
        bool operator==(const Report&) const = default;
    };
    std::vector<Report> reports;
};

TEST_F(GuestMemoryTest, ByteStoresFollowTheAddressMap) {
    Build();
    struct Case {
        uint32_t address;
        bool stored;
        bool reported;
        const char* what;
    };
    const Case cases[] = {
        {0x00500, true, false, "conventional memory"},
        {0xB7FFF, true, false, "below the video window, under the write boundary"},
        {0xB8010, true, true, "video window"},
        {0xBFFFF, true, true, "last byte of the video window"},
        {0xC0000, true, false, "upper memory"},
        {0xEFFFF, true, false, "end of 192 KB of upper memory"},
        {0xF0000, true, false, "expanded-memory frame, page 1"},
        {0xFDFFF, true, false, "last byte of the frame"},
        {0xFE000, false, false, "ROM"},
        {0xFFFFF, false, false, "last byte of the ROM"},
    };
    for (const Case& c : cases) {
        reports.clear();
        uint8_t before = Memory()[c.address];
        WriteByte(machine.Cpu, c.address, uint8_t(before + 1));
        EXPECT_EQ(Memory()[c.address] != before, c.stored) << c.what;
        EXPECT_EQ(!reports.empty(), c.reported) << c.what;
    }
}

TEST_F(GuestMemoryTest, WordStoresDecideByTheLowByte) {
    Build();
    WriteWord(machine.Cpu, 0xB7FFF, 0x1234);
    EXPECT_EQ(Memory()[0xB8000], 0x12);
    EXPECT_TRUE(reports.empty()) << "a direct store is not reported";
    WriteWord(machine.Cpu, 0xBFFFF, 0x5678);
    EXPECT_EQ(Memory()[0xC0000], 0x56);
    EXPECT_EQ(reports, (std::vector<Report>{{0xBFFFF, 2}}));
    WriteWord(machine.Cpu, 0xFDFFF, 0x9ABC);
    EXPECT_EQ(Memory()[0xFDFFF], 0xBC);
    EXPECT_EQ(Memory()[0xFE000], 0x9A) << "the high byte lands where it falls";
}

TEST_F(GuestMemoryTest, SmallerMemorySizes) {
    SetInt("Hardware", "BaseMemorySize", 512);
    SetInt("Hardware", "UMBMemorySize", 64);
    Build();
    EXPECT_EQ(machine.Cpu.WriteBoundary, 512u * 1024);
    WriteByte(machine.Cpu, 0x90000, 0x11);
    EXPECT_EQ(Memory()[0x90000], 0);
    // 64 KB of upper memory from C0000h.
    WriteByte(machine.Cpu, 0xCFFFF, 0x22);
    EXPECT_EQ(Memory()[0xCFFFF], 0x22);
    WriteByte(machine.Cpu, 0xD0000, 0x33);
    EXPECT_EQ(Memory()[0xD0000], 0);
}

TEST_F(GuestMemoryTest, OutOfRangeSizesFallBack) {
    for (int32_t setting : {800, 32}) {
        SetInt("Hardware", "BaseMemorySize", setting);
        ASSERT_TRUE(StartMachine(machine));
        EXPECT_EQ(machine.Memory.BaseMemoryKb(), 736u) << setting;
    }
    SetInt("Hardware", "UMBMemorySize", 500);
    ASSERT_TRUE(StartMachine(machine));
    EXPECT_EQ(machine.Memory.UmbMemoryKb(), 192u);
}

TEST_F(GuestMemoryTest, WrapAreaMirrorsTheFirst64K) {
    Build();
    // MOV AX,FFFFh; MOV DS,AX; MOV AL,5Ah; MOV [0010h],AL;
    // MOV BYTE [ES:0001h],77h (ES = 0); MOV BL,[0011h]; HLT
    LoadCode(0x2000, 0, {0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xB0, 0x5A, 0xA2, 0x10, 0x00, 0x26,
                         0xC6, 0x06, 0x01, 0x00, 0x77, 0x8A, 0x1E, 0x11, 0x00, 0xF4});
    SetSegment(machine.Cpu, SEG_ES, 0);
    RunUntilHalt();
    EXPECT_EQ(Memory()[0x100000], 0x5A);
    EXPECT_EQ(Memory()[0x00000], 0x5A);
    EXPECT_EQ(machine.Cpu.BL(), 0x77) << "a read above 1 MB sees the low byte written since";
}

// Host code storing below the write hooks keeps the mirror on both sides of
// the wrap, word halves each on their own side, and the BIOS data area with it.
TEST_F(GuestMemoryTest, HostStoresKeepTheMirror) {
    Build();
    uint8_t* memory = Memory();
    PokeWord(memory, 0xFFFF, 0x1234); // the high byte falls outside the mirrored 64 KB
    EXPECT_EQ(memory[0xFFFF + ONE_MB], 0x34);
    EXPECT_EQ(memory[0x10000], 0x12);
    PokeByte(memory, ONE_MB + 0x20, 0x55); // from the wrap area down
    EXPECT_EQ(memory[0x20], 0x55);
    PokeByte(memory, GUEST_MEMORY_SIZE + 0x30, 0x66); // past the block: taken modulo 1 MB
    EXPECT_EQ(memory[0x10030], 0x66);
    EXPECT_EQ(PeekByte(memory, GUEST_MEMORY_SIZE + 0x30), 0x66);
    WriteBiosWord(memory, BDA_KEY_TAIL, 0xBEEF);
    EXPECT_EQ(PeekWord(memory, ONE_MB + BIOS_DATA_AREA + BDA_KEY_TAIL), 0xBEEF);

    std::memset(memory + 0xFFF0, 0xAB, 0x20); // a direct copy across the 64 KB line
    MirrorUp(memory, 0xFFF0, 0x1000F);        // copies the 16 bytes below the line
    EXPECT_EQ(memory[ONE_MB + 0xFFF0], 0xAB);
    EXPECT_EQ(memory[ONE_MB + 0xFFFF], 0xAB);
    std::memset(memory + ONE_MB + 0x100, 0xCD, 4);
    MirrorDown(memory, ONE_MB + 0x100, ONE_MB + 0x103);
    EXPECT_EQ(memory[0x103], 0xCD);
    EXPECT_EQ(memory[0x104], 0x00);
}

TEST_F(GuestMemoryTest, RepeatedStoresReachTheRomAndAreMirroredDown) {
    Build();
    // REP STOSB at F000:0000, 16 bytes of AAh; HLT
    LoadCode(0x2000, 0, {0xF3, 0xAA, 0xF4});
    SetSegment(machine.Cpu, SEG_ES, 0xF000);
    machine.Cpu.DI = 0;
    machine.Cpu.CX = 16;
    machine.Cpu.AX = 0xAA;
    RunUntilHalt();
    EXPECT_EQ(Memory()[0xF0000], 0xAA);
    EXPECT_EQ(Memory()[0xF000F], 0xAA);

    reports.clear();
    machine.Memory.BlockWrittenHook(0xB8000, 0xB80FF);
    EXPECT_EQ(reports, (std::vector<Report>{{0xB8000, 0x100}}));
    Memory()[0x10FFF0] = 0x42;
    machine.Memory.BlockWrittenHook(0xFFFF0, 0x10FFF0);
    EXPECT_EQ(Memory()[0xFFF0], 0x42);
}

TEST_F(GuestMemoryTest, RestartGivesZeroedMemory) {
    Build();
    Memory()[0x12345] = 0x99;
    machine.Memory.Zero();
    EXPECT_EQ(Memory()[0x12345], 0);
}

} // namespace
} // namespace vemlo::test
