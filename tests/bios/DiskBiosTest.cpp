// INT 13h as the guest sees it: registers in, status, flags and BIOS data
// area out; the boot from a drive; the services registered by the ROM build.
#include "bios/DiskBios.h"
#include "bios/Bios.h"
#include "bios/BiosDevices.h"
#include "bios/BiosMachineFixture.h"
#include "bios/DiskTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace vemlo::test {
namespace {

using test::ScratchDirectory;

struct Registers {
    uint16_t ax, bx, cx, dx, es;
};

class DiskBiosTest : public test::BiosMachineTest {
  protected:
    DiskBiosTest() {
        drives.guestMemory = memory;
        cpu().CF = 0;
    }
    void Call(const Registers& r) {
        cpu().AX = r.ax;
        cpu().BX = r.bx;
        cpu().CX = r.cx;
        cpu().DX = r.dx;
        SetSegment(cpu(), SEG_ES, r.es);
        DiskBiosService(drives, cpu());
    }
    std::string Floppy(uint8_t drive, uint64_t size) {
        const std::string path = scratch.PatternFile("floppy" + std::to_string(drive), size);
        EXPECT_TRUE(OpenDrive(drives, drive, path, 0, false));
        return path;
    }
    std::string HardDisk(uint8_t drive, uint64_t size) {
        const std::string path = scratch.PatternFile("disk" + std::to_string(drive), size);
        EXPECT_TRUE(OpenDrive(drives, drive, path, 0, false));
        return path;
    }
    uint32_t SectorAt(uint32_t linear) { return ScratchDirectory::SectorNumber(memory + linear); }
    uint8_t Bda(uint16_t offset) { return ReadBiosByte(memory, offset); }
    void Serve(uint8_t trap) { machine.Services[trap].Run(machine.Services[trap].Context, cpu()); }

    ScratchDirectory scratch;
    DiskDrives drives;
};

TEST_F(DiskBiosTest, ReadStatusCylinderAndCount) {
    Floppy(0, 1474560);
    struct Case {
        const char* name;
        Registers in;
        uint16_t ax;
        bool cf;
        uint8_t floppyStatus;
        uint32_t firstSector; // LBA expected at 1000:0000, or none
    };
    constexpr uint32_t NONE = 0xFFFFFFFF;
    const Case cases[] = {
        // Five sectors from sector 18 of cylinder 2, head 0: LBA 89, then head 1 sector 1.
        {"FiveFromSector18", {0x0205, 0, 0x0212, 0x0000, 0x1000}, 0x0005, false, 0, 89},
        {"NoSectorsAsked", {0x0200, 0, 0x0001, 0x0000, 0x1000}, 0x0000, false, 0, NONE},
        {"SectorZero", {0x0201, 0, 0x0000, 0x0000, 0x1000}, 0x0401, true, 0x04, NONE},
        {"Sector19", {0x0201, 0, 0x0013, 0x0000, 0x1000}, 0x0401, true, 0x04, NONE},
        {"Head2", {0x0201, 0, 0x0001, 0x0200, 0x1000}, 0x0401, true, 0x04, NONE},
        {"Cylinder80", {0x0201, 0, 0x5001, 0x0000, 0x1000}, 0x0401, true, 0x04, NONE},
        {"EmptyDrive", {0x0201, 0, 0x0001, 0x0001, 0x1000}, 0xAA01, true, 0xAA, NONE},
        // The last sector of the disk and one past its end.
        {"PastTheEnd", {0x0202, 0, 0x4F12, 0x0100, 0x1000}, 0x0201, true, 0x02, 2879},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(memory + 0x10000, 0xEE, 4096);
        WriteBiosByte(memory, BDA_FLOPPY_CYLINDER, 0x77);
        Call(c.in);
        EXPECT_EQ(cpu().AX, c.ax);
        EXPECT_EQ(cpu().CF != 0, c.cf);
        EXPECT_EQ(Bda(BDA_FLOPPY_STATUS), c.floppyStatus);
        if (c.firstSector == NONE) {
            EXPECT_EQ(memory[0x10000], 0xEE);
        } else {
            for (uint32_t i = 0; i < (cpu().AL()); ++i)
                EXPECT_EQ(SectorAt(0x10000 + 512 * i), c.firstSector + i);
        }
        // Only a good transfer on a floppy keeps its cylinder.
        const uint8_t cylinder = uint8_t(c.in.cx >> 8);
        EXPECT_EQ(Bda(BDA_FLOPPY_CYLINDER), cpu().AH() == 0 ? cylinder : 0x77);
    }
    // Function 01h hands back the last status.
    Call({0x0100, 0, 0, 0x0000, 0});
    EXPECT_EQ(cpu().AX, 0x0002);
}

TEST_F(DiskBiosTest, HardDiskStatusGoesTo4074AndCylindersUseCl) {
    HardDisk(0x80, 10485760);
    // Cylinder 149 = 95h: CH 95h, CL bits 6-7 clear; sector 17, head 7: the disk's last sector.
    Call({0x0201, 0, 0x9511, 0x0780, 0x1000});
    EXPECT_EQ(cpu().AX, 0x0001);
    EXPECT_EQ(SectorAt(0x10000), 150u * 136 - 1);
    // Cylinder 256 = 100h (CL bit 6) is past the end.
    Call({0x0201, 0, 0x0041, 0x0080, 0x1000});
    EXPECT_EQ(cpu().AH(), 0x04);
    EXPECT_EQ(Bda(BDA_HARD_DISK_STATUS), 0x04);
    EXPECT_EQ(Bda(BDA_FLOPPY_STATUS), 0x00);
}

TEST_F(DiskBiosTest, BuffersPastTheGuestBlockAreRefused) {
    const std::string path = Floppy(0, 368640);
    const auto before = ScratchDirectory::Contents(path);
    // FFFF:FFF0 is 10FFE0h: 32 bytes before the end of the block.
    std::memset(memory + 0x10FFE0, 0xEE, 32);
    Call({0x0201, 0xFFF0, 0x0001, 0x0000, 0xFFFF});
    EXPECT_EQ(cpu().AX, 0x0200);
    EXPECT_TRUE(cpu().CF);
    EXPECT_EQ(memory[0x10FFE0], 0xEE);
    Call({0x0301, 0xFFF0, 0x0001, 0x0000, 0xFFFF});
    EXPECT_EQ(cpu().AX, 0x0200);
    EXPECT_EQ(ScratchDirectory::Contents(path), before);
    Call({0x0F00, 0xFFF0, 0, 0x0080, 0xFFFF}); // sector buffer of an empty disk
    EXPECT_EQ(cpu().AH(), 0xAA);
}

// Reads land where guest stores would: the wrap mirror sees low memory, video
// memory is kept, the ROM is not overwritten.
TEST_F(DiskBiosTest, ReadsGoThroughTheGuestWritePath) {
    machine.Memory.InstallWriteHooks(cpu());
    Floppy(0, 368640);
    Call({0x0201, 0x0500, 0x0003, 0x0000, 0x0000});
    EXPECT_EQ(SectorAt(0x500), 2u);
    EXPECT_EQ(SectorAt(0x100500), 2u);
    Call({0x0201, 0x0000, 0x0004, 0x0000, 0xB800});
    EXPECT_EQ(cpu().AH(), 0);
    EXPECT_EQ(SectorAt(0xB8000), 3u);
    const uint8_t rom = memory[0xFE000];
    Call({0x0201, 0xE000, 0x0005, 0x0000, 0xF000});
    EXPECT_EQ(cpu().AH(), 0);
    EXPECT_EQ(memory[0xFE000], rom);
}

TEST_F(DiskBiosTest, WriteVerifyFormat) {
    const std::string path = Floppy(1, 368640);
    for (int i = 0; i < 1024; ++i)
        memory[0x20000 + i] = uint8_t(0xA0 + i / 512);
    Call({0x0302, 0x0000, 0x0101, 0x0101, 0x2000}); // cylinder 1, head 1, sector 1: LBA 27
    EXPECT_EQ(cpu().AX, 0x0002);
    EXPECT_EQ(Bda(BDA_FLOPPY_CYLINDER + 1), 1);
    auto bytes = ScratchDirectory::Contents(path);
    EXPECT_EQ(bytes[27 * 512], 0xA0);
    EXPECT_EQ(bytes[28 * 512 + 511], 0xA1);
    Call({0x0401, 0, 0x0209, 0x0001, 0});
    EXPECT_EQ(cpu().AX, 0x0001); // AL unchanged
    EXPECT_EQ(Bda(BDA_FLOPPY_CYLINDER + 1), 2);
    Call({0x0401, 0, 0x020A, 0x0001, 0});
    EXPECT_EQ(cpu().AX, 0x0401);
    Call({0x0500, 0, 0x0300, 0x0001, 0});
    EXPECT_EQ(cpu().AH(), 0);
    bytes = ScratchDirectory::Contents(path);
    EXPECT_EQ(std::count(bytes.begin() + 54 * 512, bytes.begin() + 63 * 512, 0x2B), 9 * 512);
}

TEST_F(DiskBiosTest, DriveParameters) {
    Floppy(1, 1474560);
    Call({0x0800, 0, 0, 0x0001, 0});
    EXPECT_EQ(cpu().AH(), 0);
    EXPECT_FALSE(cpu().CF);
    EXPECT_EQ(cpu().BL(), 0x04);
    EXPECT_EQ(cpu().CX, 0x4F12);
    EXPECT_EQ(cpu().DX, 0x0102);
    EXPECT_EQ(cpu().ES(), 0xF000);
    EXPECT_EQ(cpu().DI, DISKETTE_PARAMETER_TABLE_OFFSET + 11);

    struct Case {
        uint64_t size;
        uint8_t bl;
        uint16_t cx;
    };
    const Case floppies[] = {
        {368640, 0x01, 0x2709},  {737280, 0x03, 0x4F09}, {1228800, 0x02, 0x4F0F},
        {2949120, 0x05, 0x4F24}, {163840, 0x00, 0x2708},
    };
    for (const Case& c : floppies) {
        SCOPED_TRACE(c.size);
        Floppy(0, c.size);
        cpu().DI = 0x1234;
        Call({0x0800, 0, 0, 0x0000, 0x5000});
        EXPECT_EQ(cpu().BL(), c.bl);
        EXPECT_EQ(cpu().CX, c.cx);
        EXPECT_EQ(cpu().ES(), c.bl ? 0xF000 : 0x5000);
        EXPECT_EQ(cpu().DI, c.bl ? DISKETTE_PARAMETER_TABLE_OFFSET : 0x1234);
    }

    Call({0x0800, 0x1111, 0x2222, 0x0080, 0});
    EXPECT_EQ(cpu().AH(), 0xAA);
    EXPECT_TRUE(cpu().CF);
    EXPECT_EQ(cpu().BL(), 0);
    EXPECT_EQ(cpu().CX, 0);
    EXPECT_EQ(cpu().DX, 0);
    EXPECT_EQ(Bda(BDA_HARD_DISK_STATUS), 0xAA);

    HardDisk(0x81, 10485760);
    Call({0x08FF, 0, 0, 0x0081, 0});
    EXPECT_EQ(cpu().AX, 0x0000);
    EXPECT_EQ(cpu().CX, 0x9511); // 149 cylinders more, 17 sectors
    EXPECT_EQ(cpu().DX, 0x0702);

    // Cylinder numbers have 10 bits: a larger image reports the last one it
    // can reach, not its count cut to 10 bits (1025 cylinders would read as 1).
    for (const uint64_t cylinders : {1024u, 1025u, 1500u, 308404u}) {
        SCOPED_TRACE(cylinders);
        ASSERT_TRUE(OpenDrive(
            drives, 0x81,
            scratch.File("big" + std::to_string(cylinders), cylinders * HARD_DISK_CYLINDER_BYTES),
            0, false));
        Call({0x0800, 0, 0, 0x0081, 0});
        EXPECT_EQ(cpu().AX, 0x0000);
        EXPECT_EQ(cpu().CX, 0xFFD1);
        EXPECT_EQ(cpu().DX, 0x0702);
    }
}

TEST_F(DiskBiosTest, DiskTypeAndChangeLine) {
    HardDisk(0x80, 10485760);
    Call({0x1500, 0, 0, 0x0080, 0});
    EXPECT_EQ(cpu().AH(), 0x03);
    EXPECT_EQ(uint32_t(cpu().CX) << 16 | cpu().DX, 20400u);
    EXPECT_FALSE(cpu().CF);
    Call({0x1500, 0, 0, 0x0081, 0});
    EXPECT_EQ(cpu().AH(), 0x00);
    EXPECT_TRUE(cpu().CF);
    Call({0x1500, 0, 0, 0x0001, 0});
    EXPECT_EQ(cpu().AH(), 0x01);
    EXPECT_FALSE(cpu().CF);

    Floppy(0, 368640);
    Call({0x1600, 0, 0, 0x0000, 0});
    EXPECT_EQ(cpu().AH(), 0x01);
    EXPECT_FALSE(cpu().CF);
    Call({0x1600, 0, 0, 0x0000, 0});
    EXPECT_EQ(cpu().AH(), 0x00);
    EXPECT_FALSE(cpu().CF);
    Call({0x1600, 0, 0, 0x0001, 0});
    EXPECT_EQ(cpu().AH(), 0x01);
    EXPECT_TRUE(cpu().CF);
    Call({0x1600, 0, 0, 0x0080, 0});
    EXPECT_EQ(cpu().AH(), 0x16);
    EXPECT_TRUE(cpu().CF);
}

TEST_F(DiskBiosTest, FunctionsByDriveKind) {
    HardDisk(0x80, 69632 * 2);
    Floppy(0, 368640);
    struct Case {
        uint8_t ah, dl;
        uint8_t status;
        bool cf;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, false}, {0x0C, 0x00, 0x01, true},  {0x0C, 0x80, 0x00, false},
        {0x0D, 0x00, 0x01, true},  {0x0D, 0x80, 0x00, false}, {0x10, 0x81, 0xAA, true},
        {0x11, 0x80, 0x00, false}, {0x12, 0x80, 0x00, false}, {0x13, 0x81, 0xAA, true},
        {0x17, 0x00, 0x00, false}, {0x18, 0x80, 0x00, false}, {0x06, 0x00, 0x01, true},
        {0x07, 0x80, 0x01, true},  {0x09, 0x80, 0x01, true},  {0x14, 0x80, 0x01, true},
        {0x19, 0x00, 0x01, true},  {0xFF, 0x80, 0x01, true},  {0x0A, 0x00, 0x01, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.ah) << " " << int(c.dl));
        cpu().CF = !c.cf;
        Call({uint16_t(c.ah << 8 | 0x01), 0, 0x0001, c.dl, 0x1000});
        EXPECT_EQ(cpu().AH(), c.status);
        EXPECT_EQ(cpu().CF != 0, c.cf);
    }
}

TEST_F(DiskBiosTest, LongTransfersAndTheSectorBuffer) {
    const std::string path = HardDisk(0x80, 69632 * 2);
    Call({0x0A02, 0x0000, 0x0011, 0x0080, 0x1000}); // sector 17 and the next: LBA 16, 17
    EXPECT_EQ(cpu().AX, 0x0002);
    EXPECT_EQ(SectorAt(0x10000), 16u);
    EXPECT_EQ(SectorAt(0x10000 + 516), 17u);
    EXPECT_EQ(memory[0x10000 + 512], 0);
    // The controller buffer holds the last sector read; 0Eh copies it out, 0Fh in.
    Call({0x0E00, 0x4000, 0, 0x0080, 0x1000});
    EXPECT_EQ(cpu().AH(), 0);
    EXPECT_EQ(SectorAt(0x14000), 17u);
    memory[0x14000] = 0x99;
    Call({0x0F00, 0x4000, 0, 0x0080, 0x1000});
    Call({0x0B01, 0x4000, 0x0001, 0x0080, 0x1000});
    EXPECT_EQ(cpu().AX, 0x0001);
    EXPECT_EQ(ScratchDirectory::Contents(path)[0], 0x99);
}

// Whatever the guest puts in the registers, it gets a status: the images keep
// their sizes, the ROM stays as it was, and the status functions set CF by AH.
TEST_F(DiskBiosTest, AnyRegistersGiveAStatus) {
    machine.Memory.InstallWriteHooks(cpu());
    const std::string floppy = Floppy(0, 1474560);
    const std::string hard = HardDisk(0x80, 69632 * 3);
    const std::vector<uint8_t> rom(memory + 0xF0000, memory + 0x100000);
    std::mt19937 random(20261218);
    const uint8_t driveChoices[] = {0x00, 0x01, 0x80, 0x81, 0x02, 0x7F, 0x82, 0xFF};
    for (int i = 0; i < 3000; ++i) {
        const uint8_t function = uint8_t(random() % 0x1C);
        const Registers r{
            uint16_t(function << 8 | (random() & 0xFF)), uint16_t(random()), uint16_t(random()),
            uint16_t((random() & 0xFF00) | driveChoices[random() % 8]), uint16_t(random())};
        Call(r);
        const bool statusFunction = function >= 0x02 && function <= 0x05;
        if (statusFunction) {
            ASSERT_EQ(cpu().CF != 0, cpu().AH() != 0) << std::hex << r.ax << " " << r.dx;
        }
    }
    EXPECT_EQ(std::filesystem::file_size(floppy), 1474560u);
    EXPECT_EQ(std::filesystem::file_size(hard), 69632u * 3);
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), memory + 0xF0000));
}

class BootTest : public DiskBiosTest {
  protected:
    std::string BootImage(bool signature) {
        const std::string path = scratch.PatternFile("boot.img", 368640);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(510);
        const char bytes[2] = {char(signature ? 0x55 : 0x00), char(signature ? 0xAA : 0x00)};
        f.write(bytes, 2);
        return path;
    }
};

TEST_F(BootTest, SignedBootSectorStarts) {
    ASSERT_TRUE(OpenDrive(drives, 0, BootImage(true), 0, false));
    cpu().AX = 0x1234;
    EXPECT_TRUE(BootFromDrive(drives, machine, 0));
    EXPECT_EQ(cpu().CS(), 0);
    EXPECT_EQ(cpu().DS(), 0);
    EXPECT_EQ(cpu().ES(), 0);
    EXPECT_EQ(cpu().SS(), 0);
    EXPECT_EQ(cpu().IP, 0x7C00);
    EXPECT_EQ(cpu().DL(), 0);
    EXPECT_EQ(cpu().AX, 0x1234);
    EXPECT_TRUE(cpu().IF);
    EXPECT_EQ(memory[0x7C00 + 510], 0x55);
    EXPECT_EQ(memory[0x107C00 + 511], 0xAA);
}

TEST_F(BootTest, UnsignedBootSectorDependsOnTheSetting) {
    ASSERT_TRUE(OpenDrive(drives, 0x80, scratch.PatternFile("c.img", 69632), 0, false));
    EXPECT_FALSE(BootFromDrive(drives, machine, 0x80));
    EXPECT_EQ(cpu().CS(), 0xF000);
    EXPECT_EQ(cpu().IP, 0xFFF2);
    EXPECT_TRUE(cpu().IF);

    settings.WriteInt("Disks", "CheckBootSector", 0);
    EXPECT_TRUE(BootFromDrive(drives, machine, 0x80));
    EXPECT_EQ(cpu().DL(), 0x80);
    EXPECT_EQ(cpu().IP, 0x7C00);
}

TEST_F(BootTest, EmptyDriveFails) {
    EXPECT_FALSE(BootFromDrive(drives, machine, 0));
    EXPECT_EQ(cpu().IP, 0xFFF2);
    EXPECT_FALSE(BootFromDrive(drives, machine, 0x80));
}

// The ROM build registers the disk and keyboard services and tells the drives
// where its parameter tables are; opening a drive then fills them in.
TEST_F(DiskBiosTest, InstalledIntoTheRomBuild) {
    Bios bios(machine);
    bios.Install();
    BiosDevices devices(machine);
    devices.Install(bios);
    ASSERT_TRUE(machine.Components.BuildBiosRom(machine));
    for (uint8_t trap :
         {KEYBOARD_INTERRUPT_TRAP, DISK_TRAP, KEYBOARD_BIOS_TRAP, BOOTSTRAP_TRAP, DISKETTE_TRAP})
        EXPECT_NE(machine.Services[trap].Run, nullptr) << int(trap);
    // The keyboard's entry says which calls store (for the translation tier).
    EXPECT_EQ(machine.Services[KEYBOARD_BIOS_TRAP].Stores, &KeyboardBiosServiceStores);
    EXPECT_EQ(devices.drives.disketteTableOffset, bios.Layout().DisketteParameterTable);
    // The fixed layout puts the tables where the drives look before any ROM build.
    EXPECT_EQ(bios.Layout().DisketteParameterTable, DISKETTE_PARAMETER_TABLE_OFFSET);
    EXPECT_EQ(bios.Layout().FixedDiskParameterTable, FIXED_DISK_PARAMETER_TABLE_OFFSET);

    settings.WriteString("Disks", "DriveA", scratch.File("a.dsk", 1474560));
    settings.WriteString("Disks", "DriveC", scratch.File("c.img", 69632 * 20));
    ASSERT_TRUE(machine.Components.ConfigureDisks(machine));
    // Vector 1Eh points at drive A's table, vector 41h at drive C's.
    const uint32_t diskette = Linear(ReadWord(cpu(), 0x1E * 4 + 2), ReadWord(cpu(), 0x1E * 4));
    EXPECT_EQ(memory[diskette + 4], 18);
    const uint32_t fixed = Linear(ReadWord(cpu(), 0x41 * 4 + 2), ReadWord(cpu(), 0x41 * 4));
    EXPECT_EQ(ReadWord(cpu(), fixed), 20);
    EXPECT_EQ(memory[fixed + 2], 8);
    EXPECT_EQ(Bda(BDA_HARD_DISK_COUNT), 1);
    // The machine start reports nothing; the disk tools' opens reach the user.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(OpenDrive(devices.drives, 1, scratch.Path("none.dsk"), 0, true));
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Cannot open disk image: " + scratch.Path("none.dsk")});

    // INT 19h restarts the machine.
    Serve(BOOTSTRAP_TRAP);
    EXPECT_EQ(ui.commands, std::vector<uint32_t>{COMMAND_RESTART});
}

// Once no drive has booted, any key restarts the machine; the next ROM build
// gives the key to the keyboard again.
TEST_F(DiskBiosTest, FailedBootTurnsTheKeyIntoARestart) {
    Bios bios(machine);
    bios.Install();
    BiosDevices devices(machine);
    devices.Install(bios);
    ASSERT_TRUE(machine.Components.BuildBiosRom(machine));
    ASSERT_TRUE(InitKeyboard(devices.keyboard));
    EXPECT_FALSE(machine.Components.BootFromDrive(machine, 0));
    machine.Components.BootFailed(machine);
    Serve(KEYBOARD_INTERRUPT_TRAP);
    EXPECT_EQ(ui.commands, std::vector<uint32_t>{COMMAND_RESTART});

    ui.commands.clear();
    ASSERT_TRUE(machine.Components.BuildBiosRom(machine));
    EnqueueKey(devices.keyboard, 0x1E, 'a');
    ASSERT_EQ(machine.Pic.Choose(), 0x09);
    cpu().AL() = 0x1E;
    cpu().CF = 1;
    Serve(KEYBOARD_INTERRUPT_TRAP);
    EXPECT_EQ(ReadBiosWord(memory, 0x1E), 0x1E61);
    EXPECT_TRUE(ui.commands.empty());
}

} // namespace
} // namespace vemlo::test
