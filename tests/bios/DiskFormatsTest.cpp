// Which geometry a floppy image of a given size gets, where the size rows end,
// and the BIOS values and parameter-table bytes that opening it publishes.
#include "bios/DiskDrive.h"
#include "bios/DiskTestFiles.h"
#include "cpu/CpuState.h"
#include "machine/BiosDataArea.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

struct SizeCase {
    uint64_t bytes;
    uint32_t heads, cylinders, sectors;
    uint8_t mediaState, operationState;
    bool highDensity;
    uint8_t gap, formatGap; // parameter table bytes 5 and 7
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.bytes << " bytes";
}

// The bytes on both sides of every row end; 160 KB and 320 KB are 8-sector disks.
const SizeCase SIZE_CASES[] = {
    {512, 1, 40, 9, 0x13, 0x10, false, 0x2A, 0x50},
    {163840, 1, 40, 8, 0x13, 0x10, false, 0x1B, 0x6C},
    {163840 + 1023, 1, 40, 8, 0x13, 0x10, false, 0x1B, 0x6C},
    {184320, 1, 40, 9, 0x13, 0x10, false, 0x2A, 0x50},
    {185343, 1, 40, 9, 0x13, 0x10, false, 0x2A, 0x50},
    {185344, 2, 40, 9, 0x13, 0x10, false, 0x2A, 0x50},
    {327680, 2, 40, 8, 0x13, 0x10, false, 0x1B, 0x6C},
    {368640, 2, 40, 9, 0x13, 0x10, false, 0x2A, 0x50},
    {369663, 2, 40, 9, 0x13, 0x10, false, 0x2A, 0x50},
    {369664, 2, 80, 9, 0x17, 0x11, true, 0x2A, 0x50},
    {737280, 2, 80, 9, 0x17, 0x11, true, 0x2A, 0x50},
    {737281, 2, 80, 9, 0x17, 0x11, true, 0x2A, 0x50},
    {738303, 2, 80, 9, 0x17, 0x11, true, 0x2A, 0x50},
    {738304, 2, 80, 15, 0x15, 0x11, true, 0x1B, 0x54},
    {1229823, 2, 80, 15, 0x15, 0x11, true, 0x1B, 0x54},
    {1229824, 2, 80, 18, 0x17, 0x11, true, 0x1B, 0x6C},
    {1474560, 2, 80, 18, 0x17, 0x11, true, 0x1B, 0x6C},
    {1475583, 2, 80, 18, 0x17, 0x11, true, 0x1B, 0x6C},
    {1475584, 2, 80, 36, 0x1F, 0x19, true, 0x1B, 0x6C},
    {2950143, 2, 80, 36, 0x1F, 0x19, true, 0x1B, 0x6C},
};

// The parameter tables as the ROM holds them before any image is opened.
constexpr uint8_t DISKETTE_TABLE[11] = {0xF1, 0x01, 0x00, 0x02, 0x18, 0x1B,
                                        0xFF, 0x6C, 0xF6, 0x0F, 0x01};

class FloppyFormatTest : public ::testing::TestWithParam<SizeCase> {
  protected:
    FloppyFormatTest() : memory(GUEST_MEMORY_SIZE) {
        drives.guestMemory = memory.data();
        for (int d = 0; d < 2; ++d)
            std::copy(std::begin(DISKETTE_TABLE), std::end(DISKETTE_TABLE), Table(d));
    }
    uint8_t* Table(int d) {
        return memory.data() + 0xF0000 + DISKETTE_PARAMETER_TABLE_OFFSET + 11 * d;
    }
    test::ScratchDirectory scratch;
    std::vector<uint8_t> memory;
    DiskDrives drives;
};

TEST_P(FloppyFormatTest, SizeGivesGeometryAndBiosValues) {
    const SizeCase& c = GetParam();
    for (uint8_t d = 0; d < 2; ++d) {
        // Give the other drive's bit a value so that its treatment shows.
        WriteBiosByte(memory.data(), BDA_FLOPPY_DENSITY, 0x11);
        ASSERT_TRUE(OpenDrive(drives, d, scratch.File("image.dsk", c.bytes), 0, false));
        DiskGeometry g;
        ASSERT_EQ(QueryGeometry(drives, d, g), DISK_OK);
        EXPECT_EQ(g.heads, c.heads);
        EXPECT_EQ(g.cylinders, c.cylinders);
        EXPECT_EQ(g.sectors, c.sectors);

        const uint8_t bit = uint8_t(1 << (4 * d));
        EXPECT_EQ(ReadBiosByte(memory.data(), BDA_FLOPPY_DENSITY),
                  c.highDensity ? bit : uint8_t(0x11 & ~bit));
        EXPECT_EQ(ReadBiosByte(memory.data(), BDA_FLOPPY_MEDIA_STATE + d), c.mediaState);
        EXPECT_EQ(ReadBiosByte(memory.data(), BDA_FLOPPY_OPERATION_STATE + d), c.operationState);
        // The wrap mirror above 1 MB sees the same values.
        EXPECT_EQ(memory[0x100400 + BDA_FLOPPY_MEDIA_STATE + d], c.mediaState);
        EXPECT_EQ(Table(d)[4], c.sectors);
        // Bytes 5 and 7 of an 8-sector disk keep what the table held.
        EXPECT_EQ(Table(d)[5], c.gap);
        EXPECT_EQ(Table(d)[7], c.formatGap);
        CloseDrive(drives, d);
        std::copy(std::begin(DISKETTE_TABLE), std::end(DISKETTE_TABLE), Table(d));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FloppyFormatTest, ::testing::ValuesIn(SIZE_CASES),
                         [](const auto& testCase) { return std::to_string(testCase.param.bytes); });

TEST(HardDiskFormat, TenMegabytesAre150CylindersAndFillTheParameterTable) {
    test::ScratchDirectory scratch;
    std::vector<uint8_t> memory(GUEST_MEMORY_SIZE);
    DiskDrives drives;
    drives.guestMemory = memory.data();
    ASSERT_TRUE(OpenDrive(drives, 0x81, scratch.File("c.img", 10485760), 0, false));
    DiskGeometry g;
    ASSERT_EQ(QueryGeometry(drives, 0x81, g), DISK_OK);
    EXPECT_EQ(g.heads, 8u);
    EXPECT_EQ(g.cylinders, 150u);
    EXPECT_EQ(g.sectors, 17u);
    const uint8_t* table = memory.data() + 0xF0000 + FIXED_DISK_PARAMETER_TABLE_OFFSET + 16;
    EXPECT_EQ(table[0], 150);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 8);
    // Past the 150 whole cylinders nothing is addressable.
    uint32_t count = 1;
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(ReadSectors(drives, 0x81, 0, 150, 0, count, buffer, false), DISK_SECTOR_NOT_FOUND);
    EXPECT_EQ(count, 1u);
}

} // namespace
} // namespace vemlo::test
