// The ROM image byte for byte at its fixed places, the vector table, and the
// BIOS data area after reset.
#include "bios/BiosFixture.h"

#include <string>

namespace vemlo::test {
namespace {

// Checks what building the machine leaves in guest memory and in the service table, without
// running a guest instruction. Each test starts from a fresh build, reads bytes at linear F0000h
// plus an offset, the vector table from linear 0 or the BIOS data area from linear 400h, and
// compares them with literal values. The expected offsets depend on one another, so moving a stub
// or table in the ROM shifts vectors, jump displacements and layout fields together.
class BiosRomTest : public BiosFixture {
  protected:
    // The default build time is noon, and the tick count expected in DataAreaAfterReset depends on
    // it.
    void SetUp() override { Build(); }
    uint8_t Rom(uint16_t offset) { return Memory()[0xF0000 + offset]; }
    // The explicit length keeps zero bytes in the string, so a test can search for a terminator.
    std::string RomText(uint16_t offset, size_t length) {
        return std::string(reinterpret_cast<const char*>(Memory() + 0xF0000 + offset), length);
    }
    // Puts the segment in the high half: vector 08h has E05Eh at 20h and F000h at 22h, giving
    // F000E05Eh.
    uint32_t Vector(int v) { return uint32_t(Word(v * 4u + 2)) << 16 | Word(v * 4u); }
};

TEST_F(BiosRomTest, VectorsPointAtTheirStubs) {
    struct Case {
        int vector;
        uint32_t target;
    };
    // Vectors 1Eh, 41h and 46h point at parameter tables, not code. A target of 0 means the build
    // leaves that vector empty.
    const Case cases[] = {
        {0x00, 0xF000E01E}, {0x08, 0xF000E05E}, {0x09, 0xF000E06C}, {0x16, 0xF000E0FE},
        {0x1E, 0xF000E18D}, {0x33, 0xF000E1AB}, {0x41, 0xF000E1BB}, {0x46, 0xF000E1CB},
        {0xE7, 0xF000E1FA}, {0xF0, 0xF000E20E}, {0xFF, 0xF000E21D}, {0x20, 0},
        {0x32, 0},          {0x7F, 0},          {0x87, 0},          {0xE9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vector(c.vector), c.target) << "vector " << c.vector;
    EXPECT_EQ(Rom(0xE21D), 0xCF) << "the last IRET";
    // The handler starts right after that IRET and is 21 bytes long, so E233h is the first byte
    // past it.
    EXPECT_EQ(Rom(0xE21E + 21), 0x00) << "after vector 09h's handler";
    EXPECT_EQ(bios.Layout().DisketteParameterTable, 0xE18D);
    EXPECT_EQ(bios.Layout().FixedDiskParameterTable, 0xE1BB);
    EXPECT_EQ(bios.Layout().MouseDriverStub, 0xE1AB);
}

TEST_F(BiosRomTest, StubBytes) {
    struct Case {
        uint16_t offset;
        std::vector<uint8_t> bytes;
    };
    // F1 91 14 and a number form a service trap. The jump at E06Ch ends at E06Fh, and E06Fh +
    // 01AFh = E21Eh. At FFF0h, the final EB FD jumps from FFF5h back to the HLT at FFF2h.
    const Case cases[] = {
        {0xE0E6, {0xF1, 0x91, 0x14, 0x13, 0xF1, 0x91, 0x14, 0xF4}}, // vector 13h
        {0xE05E,
         {0xF1, 0x91, 0x14, 0x08, 0xFB, 0xCD, 0x1C, 0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF}},
        {0xE082, {0xF1, 0x91, 0x14, 0x0B, 0xFB}},                         // vector 0Bh
        {0xE08E, {0xF1, 0x91, 0x14, 0x0C, 0xFB}},                         // vector 0Ch
        {0xE09A, {0xF1, 0x91, 0x14, 0xF0, 0xFB, 0xF1, 0x91, 0x14, 0x0D}}, // vector 0Dh
        {0xE0D6, {0xF1, 0x91, 0x14, 0x12, 0xFB, 0x1E, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xA1, 0x13}},
        {0xE0FE + 0x52, {0xA0, 0x17, 0x00, 0xEB, 0xC1}}, // the end of the keyboard BIOS
        // Vector 09h jumps to its handler after the last stub, which calls
        // INT 15h AH=4Fh with DS = 0040h.
        {0xE06C, {0xE9, 0xAF, 0x01}},
        {0xE21E, {0x1E, 0x50, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xB4, 0x4F, 0xE4, 0x60,
                  0xF9, 0xCD, 0x15, 0xF1, 0x91, 0x14, 0x09, 0x58, 0x1F, 0xCF}},
        {0xE18D, {0xF1, 0x01, 0x00, 0x02, 0x18, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x01, 0xF1}},
        {0xE1BB + 14, {0x11, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {0xE1FA, {0x06, 0x57, 0x50, 0xB8, 0x0C, 0x12, 0xCD, 0x2F, 0x58, 0x5F, 0x07, 0xCF}},
        {0xFFF0, {0xCD, 0x19, 0xF4, 0xEB, 0xFD}},
        {0xFFFD, {0x00, 0xFB, 0x00}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(Rom(uint16_t(c.offset + i)), c.bytes[i]) << std::hex << c.offset << "+" << i;
    }
}

TEST_F(BiosRomTest, Texts) {
    // Thirty bytes take in the terminator at index 29; the first stub follows at E01Eh.
    std::string banner = RomText(0xE000, 30);
    EXPECT_EQ(banner.find('\0'), 29u);
    for (char c : banner.substr(0, 29))
        EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    EXPECT_EQ(RomText(0xFF36, 17), "BIOS ROM Ver 2.50");
    EXPECT_EQ(Rom(0xFF35), 0);
    EXPECT_EQ(Rom(0xFF47), 0);
    EXPECT_EQ(RomText(0xFFF5, 8), "11/23/96");
}

TEST_F(BiosRomTest, DataAreaAfterReset) {
    struct Case {
        uint16_t offset;
        uint16_t value;
        bool word;
    };
    // Head and tail both at 1Eh mean an empty keyboard buffer, whose bounds 1Eh and 3Eh hold 16
    // words.
    const Case cases[] = {
        {0x10, 0x056D, true}, {0x13, 736, true},    {0x17, 0, false},     {0x18, 0, false},
        {0x19, 0, false},     {0x1A, 0x001E, true}, {0x1C, 0x001E, true}, {0x3E, 0xFF, false},
        {0x3F, 0, false},     {0x41, 0, false},     {0x70, 0, false},     {0x72, 0x1234, true},
        {0x74, 0, false},     {0x76, 0xC0, false},  {0x77, 0, false},     {0x80, 0x001E, true},
        {0x82, 0x003E, true}, {0x8C, 0, false},     {0x96, 0, false},     {0xCE, 0, false},
    };
    for (const Case& c : cases) {
        uint16_t actual = c.word ? Word(0x400 + c.offset) : Memory()[0x400 + c.offset];
        EXPECT_EQ(actual, c.value) << "40:" << std::hex << c.offset;
    }
    // 12:00:00 is half of the 1800B0h ticks of a day.
    EXPECT_EQ(Word(0x46C) | uint32_t(Word(0x46E)) << 16, 0x1800B0u / 2);
}

TEST_F(BiosRomTest, ServiceTable) {
    for (int trap : {0x08, 0x15, 0x17, 0x1A, 0x67, 0xF3, 0xF4, 0xF7, 0xFD, 0xFE, 0xFF})
        EXPECT_NE(machine.Services[trap].Run, nullptr) << "trap " << trap;
    // The stubs at E082h, E08Eh and E0D6h carry 0Bh, 0Ch and 12h, yet these entries must stay null
    // with only Bios installed.
    for (int trap : {0x0B, 0x0C, 0x11, 0x12, 0x20})
        EXPECT_EQ(machine.Services[trap].Run, nullptr);
}

} // namespace
} // namespace vemlo::test
