// Expanded memory through its INT 67h service: the status codes, mapping
// with its copies, handle 0, deallocation, the page map functions, and
// register values that try to reach outside the guest block.
#include "machine/MachineFixture.h"

namespace vemlo::test {
namespace {

class ExpandedMemoryTest : public MachineFixture {
  protected:
    void SetUp() override { BuildMachine(); }

    // Loads the registers as a guest would before INT 67h, but calls the service directly. The
    // status comes back from AH; other results stay in machine.Cpu and must be read before the
    // next Call, which overwrites BX and DX. SI and DI are left alone, so tests can set them
    // beforehand.
    uint8_t Call(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t dx = 0) {
        CpuState& cpu = machine.Cpu;
        cpu.AH() = ah;
        cpu.AL() = al;
        cpu.BX = bx;
        cpu.DX = dx;
        machine.Ems.Service(cpu);
        return cpu.AH();
    }
    uint16_t Allocate(uint16_t pages) {
        EXPECT_EQ(Call(0x43, 0, pages), 0);
        return machine.Cpu.DX;
    }
    uint8_t Map(uint8_t physical, uint16_t logical, uint16_t handle) {
        return Call(0x44, physical, logical, handle);
    }
    // The frame is four pages of 4000h bytes from EE000h, so page 3 ends at FDFFFh.
    uint16_t FrameWord(uint32_t offset) { return Word(0xEE000 + offset); }
    // The store takes the guest's write path, so it also checks that the address map lets writes
    // into the frame.
    void StoreFrameWord(uint32_t offset, uint16_t value) {
        WriteWord(machine.Cpu, 0xEE000 + offset, value);
    }

    ExpandedMemory& ems = machine.Ems;
};

TEST_F(ExpandedMemoryTest, StatusFunctions) {
    EXPECT_EQ(Call(0x40), 0);
    EXPECT_EQ(Call(0x41), 0);
    EXPECT_EQ(machine.Cpu.BX, 0xEE00);
    EXPECT_EQ(Call(0x46), 0);
    EXPECT_EQ(machine.Cpu.AL(), 0x32);
    EXPECT_EQ(Call(0x42), 0);
    EXPECT_EQ(machine.Cpu.DX, ems.TotalPages());
    EXPECT_EQ(machine.Cpu.BX, ems.TotalPages() - 4) << "handle 0 holds the frame's 4 pages";
    EXPECT_LE(ems.TotalPages(), 1024u);
    for (uint8_t unsupported : {0x49, 0x4A, 0x4F, 0x00, 0xFF})
        EXPECT_EQ(Call(unsupported), 0x84);
}

TEST_F(ExpandedMemoryTest, AllocationErrors) {
    uint16_t total = uint16_t(ems.TotalPages());
    EXPECT_EQ(Call(0x43, 0, 0), 0x89);
    // One page more than the total exceeds the free count as well, so 87h shows which check comes
    // first. The total itself passes that check but fails with 88h, as handle 0 already holds four
    // pages.
    EXPECT_EQ(Call(0x43, 0, uint16_t(total + 1)), 0x87) << "checked before the free count";
    EXPECT_EQ(Call(0x43, 0, total), 0x88);
    EXPECT_EQ(Call(0x43, 0, 0xFFFF), 0x87);
    EXPECT_EQ(Allocate(2), 1);
    EXPECT_EQ(Allocate(1), 2);
    EXPECT_EQ(Call(0x4B), 0);
    EXPECT_EQ(machine.Cpu.BX, 2) << "handle 0 is not counted";
}

TEST_F(ExpandedMemoryTest, MapWriteRemapReadBack) {
    uint16_t handle = Allocate(2);
    EXPECT_EQ(Map(0, 1, handle), 0);
    StoreFrameWord(0, 0x1234);
    // Mapping page 0 over page 1 has to save 1234h from the frame into page 1's store before
    // copying page 0 in, which is still zero.
    EXPECT_EQ(Map(0, 0, handle), 0);
    EXPECT_EQ(FrameWord(0), 0);
    EXPECT_EQ(Map(0, 1, handle), 0);
    EXPECT_EQ(FrameWord(0), 0x1234);
}

TEST_F(ExpandedMemoryTest, EveryFramePageTakesOrdinaryStores) {
    uint16_t handle = Allocate(4);
    for (uint8_t page = 0; page < 4; ++page) {
        ASSERT_EQ(Map(page, page, handle), 0);
        // This is the last word of each page; for page 1 the offset is 7FFEh and the value A001h.
        StoreFrameWord(page * 0x4000u + 0x3FFE, uint16_t(0xA000 + page));
    }
    // The order is reversed while all four pages are on show. When physical page 0 takes logical
    // page 3, that page's newest data was stored through physical page 3, yet page 0 must end up
    // reading A003h.
    for (uint8_t page = 0; page < 4; ++page)
        ASSERT_EQ(Map(page, 3 - page, handle), 0);
    for (uint8_t page = 0; page < 4; ++page)
        EXPECT_EQ(FrameWord(page * 0x4000u + 0x3FFE), 0xA000 + 3 - page);
}

TEST_F(ExpandedMemoryTest, MapErrorsLeaveTheFrame) {
    uint16_t handle = Allocate(2);
    ASSERT_EQ(Map(0, 1, handle), 0);
    StoreFrameWord(0, 0x5555);
    // Each bad call fails on one argument: a physical page past 3, a logical page past the
    // handle's two, an unused handle, and a handle number out of range. The last three aim at
    // frame page 0, so a partial mapping would disturb the 5555h there.
    EXPECT_EQ(Map(4, 0, handle), 0x8B);
    EXPECT_EQ(Map(0, 2, handle), 0x8A);
    EXPECT_EQ(Map(0, 0, 77), 0x8A) << "a handle not in use has no pages";
    EXPECT_EQ(Map(0, 0, 300), 0x83);
    EXPECT_EQ(FrameWord(0), 0x5555);
}

TEST_F(ExpandedMemoryTest, HandleZeroIsNeverWrittenBack) {
    // Mapping the page already shown copies nothing: the store survives.
    StoreFrameWord(0, 0x7777);
    EXPECT_EQ(Map(0, 0, 0), 0);
    EXPECT_EQ(FrameWord(0), 0x7777);
    uint16_t handle = Allocate(1);
    ASSERT_EQ(Map(0, 0, handle), 0);
    ASSERT_EQ(Map(0, 0, 0), 0);
    EXPECT_EQ(FrameWord(0), 0) << "handle 0's changes are lost once mapped over";
}

TEST_F(ExpandedMemoryTest, Deallocation) {
    uint16_t handle = Allocate(3);
    // Taken after the allocation, so freeing the handle must add exactly its three pages.
    uint32_t free = ems.FreePages();
    // This page is left mapped on purpose, so that the handle is freed while the frame still shows
    // it.
    ASSERT_EQ(Map(1, 2, handle), 0);
    EXPECT_EQ(Call(0x45, 0, 0, 0), 0x83);
    EXPECT_EQ(Call(0x45, 0, 0, 300), 0x83);
    EXPECT_EQ(Call(0x45, 0, 0, handle), 0);
    EXPECT_EQ(ems.FreePages(), free + 3);
    EXPECT_EQ(Call(0x45, 0, 0, handle), 0x83) << "already free";
    EXPECT_EQ(Map(1, 0, handle), 0x8A);
    // The frame page of the freed handle shows nothing: mapping over it
    // writes nothing back into the released store.
    uint16_t next = Allocate(1);
    // The freed number is given out again, and the page count of 1 below shows that nothing of the
    // earlier three pages remains with it.
    EXPECT_EQ(next, handle);
    EXPECT_EQ(Map(1, 0, next), 0);
    EXPECT_EQ(Call(0x4C, 0, 0, next), 0);
    EXPECT_EQ(machine.Cpu.BX, 1);
    EXPECT_EQ(Call(0x4C, 0, 0, 256), 0x83);
}

TEST_F(ExpandedMemoryTest, SaveAndRestorePageMap) {
    uint16_t handle = Allocate(2);
    ASSERT_EQ(Map(0, 1, handle), 0);
    EXPECT_EQ(Call(0x47, 0, 0, handle), 0);
    // Stored after the save and still there after the restore: the save keeps which page is
    // mapped, not its contents.
    StoreFrameWord(0, 0x4321);
    ASSERT_EQ(Map(0, 0, handle), 0);
    EXPECT_EQ(Call(0x48, 0, 0, handle), 0);
    EXPECT_EQ(FrameWord(0), 0x4321);
    EXPECT_EQ(Call(0x47, 0, 0, 256), 0x83);
    EXPECT_EQ(Call(0x48, 0, 0, 0xFFFF), 0x83);
}

TEST_F(ExpandedMemoryTest, PageMapArrays) {
    uint16_t handle = Allocate(2);
    ASSERT_EQ(Map(2, 1, handle), 0);
    CpuState& cpu = machine.Cpu;
    SetSegment(cpu, SEG_ES, 0x3000);
    cpu.DI = 0x100;
    // The array goes to ES:DI, 3000:0100 or 30100h. Each physical page takes four bytes, logical
    // page then handle, so page 2 sits at 30100h + 2 * 4 = 30108h. Four entries make the 10h bytes
    // that subfunction 3 reports.
    EXPECT_EQ(Call(0x4E, 0), 0);
    // physical page 2: logical page 1 of the handle
    EXPECT_EQ(Word(0x30108), 1);
    EXPECT_EQ(Word(0x3010A), handle);
    EXPECT_EQ(Word(0x30100), 0);
    EXPECT_EQ(Word(0x30102), 0);

    Memory()[0x30108] = 0; // logical page 0 in physical page 2
    SetSegment(cpu, SEG_DS, 0x3000);
    cpu.SI = 0x100;
    // Restoring reads the edited array from DS:SI; the map is then fetched into a second buffer to
    // show that the edit took effect.
    EXPECT_EQ(Call(0x4E, 1), 0);
    cpu.DI = 0x200;
    EXPECT_EQ(Call(0x4E, 0), 0);
    EXPECT_EQ(Word(0x30208), 0);

    EXPECT_EQ(Call(0x4E, 3), 0);
    EXPECT_EQ(cpu.AL(), 0x10);
    EXPECT_EQ(Call(0x4E, 4), 0x84);

    cpu.DI = 0x300;
    EXPECT_EQ(Call(0x4D), 0);
    EXPECT_EQ(cpu.BX, 1);
    EXPECT_EQ(Word(0x30300), handle);
    EXPECT_EQ(Word(0x30302), 2);
}

TEST_F(ExpandedMemoryTest, WildRegistersStayInsideTheBlock) {
    CpuState& cpu = machine.Cpu;
    // With segment FFFFh, offset FFFFh gives 10FFEFh, the highest address a segment and offset can
    // form.
    SetSegment(cpu, SEG_ES, 0xFFFF);
    SetSegment(cpu, SEG_DS, 0xFFFF);
    for (uint16_t value : {0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0xFFFE, 0xFFFF}) {
        cpu.DI = value;
        cpu.SI = value;
        // Statuses are ignored here, since many of these calls are meant to fail; what counts is
        // that the sweep finishes and the service still answers.
        for (int ah = 0x40; ah <= 0x4F; ++ah) {
            for (uint8_t al : {0, 1, 2, 3, 4, 0xFF})
                Call(uint8_t(ah), al, value, value);
        }
    }
    // Still a working service afterwards.
    EXPECT_EQ(Call(0x40), 0);
    EXPECT_EQ(Call(0x42), 0);
    EXPECT_LE(cpu.BX, cpu.DX);
}

} // namespace
} // namespace vemlo::test
