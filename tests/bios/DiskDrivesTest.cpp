// Opening, creating and refusing images, and the sector transfers with their
// counts and status codes, on real files.
#include "bios/DiskDrive.h"
#include "bios/DiskTestFiles.h"
#include "cpu/CpuState.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "machine/BiosDataArea.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace vemlo::test {
namespace {

using test::ScratchDirectory;

class DiskDriveTest : public ::testing::Test {
  protected:
    DiskDriveTest() {
        drives.showMessage = [this](const std::string& text) { messages.push_back(text); };
    }
    DiskGeometry Geometry(uint8_t drive) {
        DiskGeometry g;
        EXPECT_EQ(QueryGeometry(drives, drive, g), DISK_OK);
        return g;
    }
    ScratchDirectory scratch;
    DiskDrives drives;
    std::vector<std::string> messages;
};

// Images that are not disks: the drive stays empty and, when asked to, the
// user is told which file it was.
TEST_F(DiskDriveTest, RefusedImagesLeaveTheDriveEmpty) {
    std::filesystem::create_directory(scratch.Path("folder"));
    struct Case {
        uint8_t drive;
        std::string path;
    };
    const Case cases[] = {
        {0x00, scratch.Path("missing.dsk")},
        {0x00, scratch.Path("folder")},
        {0x00, scratch.File("empty.dsk", 0)},
        {0x00, scratch.File("short.dsk", 511)},
        {0x01, scratch.File("huge.dsk", 2950144)},
        {0x80, scratch.Path("missing.img")},
        {0x80, scratch.Path("folder")},
        {0x81, scratch.File("empty.img", 0)},
        {0x81, scratch.File("tiny.img", 69631)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A good image first, so that a refusal cannot keep its geometry.
        ASSERT_TRUE(OpenDrive(drives, c.drive, scratch.File("good.dsk", 1474560), 0, false));
        messages.clear();
        EXPECT_FALSE(OpenDrive(drives, c.drive, c.path, 0, true));
        EXPECT_EQ(messages, std::vector<std::string>{"Cannot open disk image: " + c.path});
        DiskGeometry g;
        EXPECT_EQ(QueryGeometry(drives, c.drive, g), DISK_NOT_READY);
        messages.clear();
        EXPECT_FALSE(OpenDrive(drives, c.drive, c.path, 0, false));
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_FALSE(OpenDrive(drives, 0x02, scratch.File("x.dsk", 1474560), 0, true));
    EXPECT_FALSE(OpenDrive(drives, 0x82, scratch.File("x.dsk", 1474560), 0, true));
}

TEST_F(DiskDriveTest, CreatedImagesHaveTheExactSizeAndReadAsZero) {
    const std::string floppy = scratch.Path("new.dsk");
    ASSERT_TRUE(OpenDrive(drives, 0, floppy, 1474560, true));
    EXPECT_EQ(std::filesystem::file_size(floppy), 1474560u);
    EXPECT_EQ(Geometry(0).sectors, 18u);
    std::vector<uint8_t> buffer(18 * 512, 0xEE);
    uint32_t count = 18;
    EXPECT_EQ(ReadSectors(drives, 0, 1, 79, 0, count, buffer, false), DISK_OK);
    EXPECT_EQ(count, 18u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), ptrdiff_t(buffer.size()));

    // Creating over an existing hard-disk image starts it afresh.
    const std::string hard = scratch.PatternFile("new.img", 69632 * 2);
    ASSERT_TRUE(OpenDrive(drives, 0x80, hard, 69632 * 3, true));
    EXPECT_EQ(std::filesystem::file_size(hard), 69632u * 3);
    EXPECT_EQ(Geometry(0x80).cylinders, 3u);
    const auto bytes = ScratchDirectory::Contents(hard);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), ptrdiff_t(bytes.size()));
    EXPECT_TRUE(messages.empty());

    EXPECT_FALSE(OpenDrive(drives, 0, scratch.Path("no/such/dir.dsk"), 1474560, true));
    EXPECT_EQ(messages.back(), "Cannot open disk image: " + scratch.Path("no/such/dir.dsk"));

    // Sizes that are no disk are refused before any file is made.
    for (auto [drive, size] : {std::pair<uint8_t, uint64_t>{0, 511}, {1, 2950144}, {0x80, 69631}}) {
        const std::string path = scratch.Path("odd" + std::to_string(size));
        EXPECT_FALSE(OpenDrive(drives, drive, path, size, true));
        EXPECT_EQ(messages.back(), "Cannot open disk image: " + path);
        EXPECT_FALSE(std::filesystem::exists(path));
    }

    // Only files become images: a special file named by mistake stays as it is.
    const std::string fifo = scratch.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(OpenDrive(drives, 0x81, fifo, 69632, true));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A file that cannot grow to its size is reported and not left behind; the
// drive stays empty.
TEST_F(DiskDriveTest, ImagesThatDoNotFitAreReported) {
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string floppy = scratch.Path("big.dsk");
    const std::string hard = scratch.Path("big.img");
    const bool floppyOpened = OpenDrive(drives, 1, floppy, 1474560, true);
    const bool hardOpened = OpenDrive(drives, 0x81, hard, 10485760, true);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(floppyOpened);
    EXPECT_FALSE(hardOpened);
    EXPECT_EQ(messages, (std::vector<std::string>{"Insufficient space for disk image: " + floppy,
                                                  "Insufficient space for disk image: " + hard}));
    EXPECT_FALSE(std::filesystem::exists(floppy));
    EXPECT_FALSE(std::filesystem::exists(hard));
    DiskGeometry g;
    EXPECT_EQ(QueryGeometry(drives, 1, g), DISK_NOT_READY);
    EXPECT_EQ(QueryGeometry(drives, 0x81, g), DISK_NOT_READY);
}

TEST_F(DiskDriveTest, ReadOnlyImagesOpenAndRefuseEveryWrite) {
    const std::string path = scratch.PatternFile("ro.dsk", 1474560);
    if (!scratch.MakeReadOnly(path)) GTEST_SKIP() << "cannot make a file read-only here";
    const auto before = ScratchDirectory::Contents(path);
    ASSERT_TRUE(OpenDrive(drives, 0, path, 0, true));
    EXPECT_TRUE(drives.floppies[0].readOnly);
    std::vector<uint8_t> data(512, 0x55);
    uint32_t count = 1;
    EXPECT_EQ(WriteSectors(drives, 0, 0, 0, 0, count, data, false), DISK_WRITE_PROTECTED);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(FormatTrack(drives, 0, 0, 0), DISK_WRITE_PROTECTED);
    EXPECT_EQ(ReadSectors(drives, 0, 0, 0, 0, count, data, false), DISK_OK);
    EXPECT_EQ(ScratchDirectory::Contents(path), before);
    EXPECT_TRUE(messages.empty());
}

// Reads by address: count untouched when the address is refused, zeroed and
// then counted otherwise; a run continues across heads and cylinders.
TEST_F(DiskDriveTest, ReadsFollowTheGeometry) {
    ASSERT_TRUE(OpenDrive(drives, 0, scratch.PatternFile("a.dsk", 1474560), 0, false));
    struct Case {
        uint8_t drive;
        uint32_t head, cylinder, sectorIndex, count;
        uint8_t status;
        uint32_t countAfter;
        uint32_t firstLba;
    };
    const Case cases[] = {
        {0x00, 0, 0, 17, 5, DISK_OK, 5, 17},        // sector 18 on, then head 1 sector 1
        {0x00, 1, 79, 17, 1, DISK_OK, 1, 2879},     // the last sector
        {0x00, 1, 79, 16, 4, DISK_FAILED, 2, 2878}, // runs off the end of the image
        {0x00, 0, 0, 0, 0, DISK_OK, 0, 0},          // nothing asked, nothing read
        {0x00, 0, 0, 18, 1, DISK_SECTOR_NOT_FOUND, 1, 0},
        {0x00, 2, 0, 0, 1, DISK_SECTOR_NOT_FOUND, 1, 0},
        {0x00, 0, 80, 0, 1, DISK_SECTOR_NOT_FOUND, 1, 0},
        {0x01, 0, 0, 0, 1, DISK_NOT_READY, 1, 0}, // empty drive
        {0x80, 0, 0, 0, 1, DISK_NOT_READY, 1, 0},
        {0x7F, 0, 0, 0, 1, DISK_NOT_READY, 1, 0}, // no such drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.drive) << " h" << c.head << " c" << c.cylinder
                                          << " s" << c.sectorIndex << " n" << c.count);
        std::vector<uint8_t> buffer(8 * 512, 0xEE);
        uint32_t count = c.count;
        EXPECT_EQ(
            ReadSectors(drives, c.drive, c.head, c.cylinder, c.sectorIndex, count, buffer, false),
            c.status);
        EXPECT_EQ(count, c.countAfter);
        const bool transferred = c.status == DISK_OK || c.status == DISK_FAILED;
        for (uint32_t i = 0; transferred && i < count; ++i) {
            std::vector<uint8_t> expected(512);
            ScratchDirectory::SectorPattern(c.firstLba + i, expected.data());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 512 * i))
                << "sector " << i;
        }
        if (!transferred) {
            EXPECT_EQ(buffer[0], 0xEE);
        }
    }
}

TEST_F(DiskDriveTest, BuffersTooSmallForTheCountAreRefusedBeforeAnyTransfer) {
    const std::string path = scratch.PatternFile("a.dsk", 368640);
    ASSERT_TRUE(OpenDrive(drives, 0, path, 0, false));
    const auto before = ScratchDirectory::Contents(path);
    std::vector<uint8_t> buffer(3 * 512 + 511, 0xEE);
    uint32_t count = 4;
    EXPECT_EQ(ReadSectors(drives, 0, 0, 0, 0, count, buffer, false), DISK_FAILED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), ptrdiff_t(buffer.size()));
    count = 4;
    EXPECT_EQ(WriteSectors(drives, 0, 0, 0, 0, count, buffer, false), DISK_FAILED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ScratchDirectory::Contents(path), before);
}

TEST_F(DiskDriveTest, WritesLandAtTheirSectorAndNeverGrowTheImage) {
    const std::string path = scratch.PatternFile("a.dsk", 368640);
    ASSERT_TRUE(OpenDrive(drives, 0, path, 0, false));
    std::vector<uint8_t> data(3 * 512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i / 512 + 0xA0);
    uint32_t count = 3;
    // Cylinder 1, head 1, sector 9 is LBA 35; the run goes on into cylinder 2.
    EXPECT_EQ(WriteSectors(drives, 0, 1, 1, 8, count, data, false), DISK_OK);
    EXPECT_EQ(count, 3u);
    auto bytes = ScratchDirectory::Contents(path);
    EXPECT_EQ(bytes[35 * 512], 0xA0);
    EXPECT_EQ(bytes[37 * 512 + 511], 0xA2);
    EXPECT_EQ(ScratchDirectory::SectorNumber(&bytes[34 * 512]), 34u);
    EXPECT_EQ(ScratchDirectory::SectorNumber(&bytes[38 * 512]), 38u);

    // The last two sectors of the disk, asked for three.
    count = 3;
    EXPECT_EQ(WriteSectors(drives, 0, 1, 39, 7, count, data, false), DISK_FAILED);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::filesystem::file_size(path), 368640u);
}

TEST_F(DiskDriveTest, LongTransfersCarryFourCheckBytesOnHardDisksOnly) {
    const std::string path = scratch.PatternFile("c.img", 69632 * 2);
    ASSERT_TRUE(OpenDrive(drives, 0x80, path, 0, false));
    ASSERT_TRUE(OpenDrive(drives, 0, scratch.PatternFile("a.dsk", 368640), 0, false));
    std::vector<uint8_t> records(2 * 516, 0xEE);
    uint32_t count = 2;
    // Head 1, sector 17 is LBA 33; the next is head 2, sector 1.
    EXPECT_EQ(ReadSectors(drives, 0x80, 1, 0, 16, count, records, true), DISK_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ScratchDirectory::SectorNumber(&records[0]), 33u);
    EXPECT_EQ(ScratchDirectory::SectorNumber(&records[516]), 34u);
    for (int i = 512; i < 516; ++i)
        EXPECT_EQ(records[i], 0);
    EXPECT_EQ(ScratchDirectory::SectorNumber(drives.hardDisks[0].sectorBuffer.data()), 34u);

    records[516] = 0x77; // written back as sector 0 with its own first byte changed
    count = 1;
    EXPECT_EQ(WriteSectors(drives, 0x80, 0, 0, 0, count,
                           std::span<const uint8_t>(records).subspan(516), true),
              DISK_OK);
    EXPECT_EQ(ScratchDirectory::Contents(path)[0], 0x77);
    EXPECT_EQ(ScratchDirectory::Contents(path)[512], 1);

    count = 1;
    EXPECT_EQ(ReadSectors(drives, 0, 0, 0, 0, count, records, true), DISK_BAD_COMMAND);
    EXPECT_EQ(count, 0u);

    // Past the last whole sector of the file a long read fails with nothing counted.
    ASSERT_TRUE(OpenDrive(drives, 0x81, scratch.PatternFile("d.img", 69632 + 300), 0, false));
    count = 2;
    EXPECT_EQ(ReadSectors(drives, 0x81, 7, 0, 16, count, records, true), DISK_FAILED);
    EXPECT_EQ(count, 0u);
}

TEST_F(DiskDriveTest, SectorBufferSeekFormatAndChangeLine) {
    ASSERT_TRUE(OpenDrive(drives, 0x80, scratch.PatternFile("c.img", 69632), 0, false));
    const std::string floppy = scratch.PatternFile("a.dsk", 368640);
    ASSERT_TRUE(OpenDrive(drives, 0, floppy, 0, false));

    std::vector<uint8_t> in(512, 0x3C), out(512);
    EXPECT_EQ(WriteSectorBuffer(drives, 0x80, in), DISK_OK);
    EXPECT_EQ(ReadSectorBuffer(drives, 0x80, out), DISK_OK);
    EXPECT_EQ(out, in);
    EXPECT_EQ(ReadSectorBuffer(drives, 0, out), DISK_NOT_READY);
    EXPECT_EQ(WriteSectorBuffer(drives, 0x81, in), DISK_NOT_READY);

    EXPECT_EQ(SeekSector(drives, 0x80, 7, 0, 16), DISK_OK);
    EXPECT_EQ(SeekSector(drives, 0x80, 8, 0, 0), DISK_SECTOR_NOT_FOUND);
    EXPECT_EQ(SeekSector(drives, 0x81, 0, 0, 0), DISK_NOT_READY);

    // Track 1 of head 0 is LBA 18..26: filled, its neighbours untouched.
    EXPECT_EQ(FormatTrack(drives, 0, 0, 1), DISK_OK);
    const auto bytes = ScratchDirectory::Contents(floppy);
    EXPECT_EQ(std::count(bytes.begin() + 18 * 512, bytes.begin() + 27 * 512, 0x2B), 9 * 512);
    EXPECT_EQ(ScratchDirectory::SectorNumber(&bytes[17 * 512]), 17u);
    EXPECT_EQ(ScratchDirectory::SectorNumber(&bytes[27 * 512]), 27u);
    EXPECT_EQ(FormatTrack(drives, 0, 2, 0), DISK_SECTOR_NOT_FOUND);
    EXPECT_EQ(FormatTrack(drives, 1, 0, 0), DISK_NOT_READY);

    // The change line: set by the open, cleared by the first query.
    uint8_t status = 0xFF;
    EXPECT_EQ(DiskChanged(drives, 0, status), 0);
    EXPECT_EQ(status, DISK_BAD_COMMAND);
    EXPECT_EQ(DiskChanged(drives, 0, status), 0);
    EXPECT_EQ(status, DISK_OK);
    EXPECT_EQ(DiskChanged(drives, 1, status), 1);
    EXPECT_EQ(status, DISK_BAD_COMMAND);
    status = 0x42;
    EXPECT_EQ(DiskChanged(drives, 0x80, status), 1);
    EXPECT_EQ(status, 0x42);
}

// "\\.\A:" names a host floppy drive; a regular file behind it is read by its
// size, a device that is no floppy drive is reported.
TEST_F(DiskDriveTest, HostFloppyPaths) {
    const std::string image = scratch.PatternFile("fd.img", 737280);
    SettingsStore settings(std::make_unique<MemorySettingsBackend>());
    settings.WriteString("Disks", "HostFloppyA", "/dev/null");
    settings.WriteString("Disks", "HostFloppyB", image);
    const HostPathMap paths(settings);
    drives.paths = &paths;
    ASSERT_TRUE(OpenDrive(drives, 1, "\\\\.\\b:", 0, true));
    const DiskDrive& b = drives.floppies[1];
    EXPECT_TRUE(b.hostDrive);
    EXPECT_TRUE(b.hostDriveIsB);
    EXPECT_EQ(b.path, "\\\\.\\b:");
    EXPECT_EQ(Geometry(1).cylinders, 80u);
    EXPECT_EQ(Geometry(1).sectors, 9u);
    EXPECT_EQ(FormatTrack(drives, 1, 0, 0), DISK_WRITE_PROTECTED);
    std::vector<uint8_t> buffer(512);
    uint32_t count = 1;
    EXPECT_EQ(ReadSectors(drives, 1, 1, 0, 0, count, buffer, false), DISK_OK);
    EXPECT_EQ(ScratchDirectory::SectorNumber(buffer.data()), 9u);

    EXPECT_FALSE(OpenDrive(drives, 0, "\\\\.\\A:", 0, true));
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot access disk in drive A:"});
    DiskGeometry g;
    EXPECT_EQ(QueryGeometry(drives, 0, g), DISK_NOT_READY);
    // Asked to create, a host drive is opened as it is and never cut to size.
    ASSERT_TRUE(OpenDrive(drives, 1, "\\\\.\\B:", 1474560, true));
    EXPECT_EQ(std::filesystem::file_size(image), 737280u);
}

TEST_F(DiskDriveTest, ConfigureDisksOpensTheDrivesOfTheSettings) {
    std::vector<uint8_t> memory(GUEST_MEMORY_SIZE);
    drives.guestMemory = memory.data();
    SettingsStore settings(std::make_unique<MemorySettingsBackend>());
    const std::string a = scratch.File("a.dsk", 1474560);
    const std::string d = scratch.File("d.img", 69632 * 4);
    settings.WriteString("Disks", "DriveA", a);
    settings.WriteString("Disks", "DriveB", scratch.Path("missing.dsk"));
    settings.WriteString("Disks", "DriveD", d);
    // An open B: is emptied when its setting no longer opens.
    ASSERT_TRUE(OpenDrive(drives, 1, scratch.File("old.dsk", 368640), 0, false));
    EXPECT_TRUE(ConfigureDisks(drives, settings));
    EXPECT_EQ(drives.floppies[0].path, a);
    EXPECT_FALSE(drives.floppies[1].handle.IsOpen());
    EXPECT_FALSE(drives.hardDisks[0].handle.IsOpen());
    EXPECT_EQ(drives.hardDisks[1].path, d);
    EXPECT_EQ(HardDiskCount(drives), 1);
    EXPECT_EQ(ReadBiosByte(memory.data(), BDA_HARD_DISK_COUNT), 1);
    EXPECT_TRUE(messages.empty());

    // With nothing configured the default floppy images are looked for in the
    // directory of drive C, by name without regard to case.
    SettingsStore defaults(std::make_unique<MemorySettingsBackend>());
    defaults.WriteString("HostDrives", "C", scratch.Path(""));
    const HostPathMap paths(defaults);
    drives.paths = &paths;
    EXPECT_FALSE(ConfigureDisks(drives, defaults));
    scratch.File("DRIVEB.DSK", 368640);
    EXPECT_TRUE(ConfigureDisks(drives, defaults));
    EXPECT_FALSE(drives.floppies[0].handle.IsOpen());
    EXPECT_EQ(drives.floppies[1].path, "\\DriveB.dsk");
    EXPECT_EQ(HardDiskCount(drives), 0);
    EXPECT_EQ(ReadBiosByte(memory.data(), BDA_HARD_DISK_COUNT), 0);
}

} // namespace
} // namespace vemlo::test
