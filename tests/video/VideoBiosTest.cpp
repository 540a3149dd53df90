// The video BIOS and the adapter registers as the guest sees them: mode set,
// ports, palettes of the 320x200 modes, cursor, teletype and string output,
// pixels, and the dirty-range bookkeeping behind every store.
#include "video/VideoFixture.h"

#include "video/VideoRom.h"

#include <string>

namespace vemlo::test {
namespace {

TEST(VideoBios, InitialisationFillsDataAreaRomAndVectors) {
    VideoFixture f;
    EXPECT_EQ(f.State.Adapter.Mode, 3);
    // Bit 5 of the equipment word is part of the initial video mode field, whose value 20h stands
    // for 80x25 colour.
    EXPECT_EQ(f.BdaWord(0x10) & 0x20, 0x20);
    EXPECT_EQ(f.BdaWord(0x63), 0x3D4);
    EXPECT_EQ(f.Bda(0x49), 3);
    EXPECT_EQ(f.BdaWord(0x4A), 80);
    EXPECT_EQ(f.BdaWord(0x4C), 0x1000);
    // The data area holds the number of rows less one here, so 25 rows read as 24.
    EXPECT_EQ(f.Bda(0x84), 24);
    EXPECT_EQ(f.Bda(0x85), 8);
    // INT 1Dh -> F000:F0A4 holding the 80x25 set second; INT 44h -> F000:FA6E.
    EXPECT_EQ(f.Memory[0x1D * 4] | f.Memory[0x1D * 4 + 1] << 8, 0xF0A4);
    EXPECT_EQ(f.Memory[0x1D * 4 + 2] | f.Memory[0x1D * 4 + 3] << 8, 0xF000);
    // F000:F0A4 is linear FF0A4h. The sets are 16 bytes each, so the second starts at +16 and the
    // fourth at +48.
    EXPECT_EQ(f.Memory[0xFF0A4 + 16], 0x71);
    EXPECT_EQ(f.Memory[0xFF0A4 + 48 + 9], 0x0D);
    EXPECT_EQ(f.Memory[0x44 * 4] | f.Memory[0x44 * 4 + 1] << 8, 0xFA6E);
    const std::span<const uint8_t> font = FindFontResource(FONT_8X8);
    // 1024 bytes are 128 glyphs of 8 rows, the lower half of the character set.
    EXPECT_TRUE(std::equal(font.begin(), font.begin() + 1024, f.Memory.begin() + 0xFFA6E));
    // The low vectors are mirrored above 1 MB.
    EXPECT_EQ(f.Memory[0x100000 + 0x44 * 4], f.Memory[0x44 * 4]);
    // The font reference taken for the copy is dropped again.
    EXPECT_EQ(f.State.Fonts.Rows8, nullptr);
    // Blank text memory is not zero: each cell is a space with attribute 07h.
    EXPECT_EQ(f.Vram()[0], 0x20);
    EXPECT_EQ(f.Vram()[1], 0x07);
}

TEST(VideoBios, InitFailsWithoutMemory) {
    Video v;
    EXPECT_FALSE(InitVideo(v, nullptr));
}

TEST(VideoBios, SettingModeThreeTwiceClearsAndHomesWithoutReapplying) {
    VideoFixture f;
    RecordingOutput output;
    f.State.Output = &output;
    f.Int10(0x0E41);                    // 'A' moves the cursor
    f.Int10(0x0200, 0x0100, 0, 0x0505); // page 1 cursor
    f.Int10(0x0501);                    // page 1 active
    f.State.Render.CellWidth = 6;       // a marker that re-applying would reset
    f.Int10(0x0003);
    // The output hears of every mode set, even one that leaves the geometry alone.
    EXPECT_EQ(output.ModeSets, 1); // notified, not re-applied
    EXPECT_EQ(f.State.Render.CellWidth, 6);
    EXPECT_EQ(f.Vram()[0], 0x20);
    // Eight pages with a column and a row byte each make the 16 bytes of cursor positions, and all
    // of them are reset, not just those of the active page.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f.Bda(0x50 + i), 0) << i;
    EXPECT_EQ(f.Bda(0x62), 0);
    EXPECT_EQ(f.State.Adapter.DisplayStart, 0);
}

TEST(VideoBios, ModeAboveSixIsIgnored) {
    VideoFixture f;
    f.Vram()[0] = 'X';
    f.Int10(0x0007);
    f.Int10(0x0083); // keep-memory bit: above 6 as well
    EXPECT_EQ(f.State.Adapter.Mode, 3);
    EXPECT_EQ(f.Vram()[0], 'X');
}

TEST(VideoBios, ModeControlPortDecode) {
    struct Case {
        uint8_t value, mode;
    };
    // Bit 0 selects 80 columns, bit 1 graphics, bit 2 black and white, bit 4 the 640-pixel mode.
    // 29h has bit 0 set and is mode 3; 2Dh adds bit 2 and is mode 2. With bits 1 and 4 set, bit 2
    // no longer matters, so 1Eh and 3Ah are both mode 6.
    for (const Case c : {Case{0x29, 3}, Case{0x2D, 2}, Case{0x28, 1}, Case{0x2C, 0}, Case{0x2A, 4},
                         Case{0x2E, 5}, Case{0x1E, 6}, Case{0x3A, 6}}) {
        VideoFixture f;
        f.Vram()[0] = 'X';
        VideoPortWrite(f.State, 0x3D8, c.value);
        EXPECT_EQ(f.State.Adapter.Mode, c.mode) << int(c.value);
        EXPECT_EQ(VideoPortRead(f.State, 0x3D8), c.value);
        EXPECT_EQ(f.Vram()[0], 'X') << "memory kept";
        // A port write bypasses the BIOS, so only the adapter state follows it; the BIOS mode byte
        // still says 3.
        EXPECT_EQ(f.Bda(0x49), 3) << "data area kept";
    }
}

TEST(VideoBios, ModeControlWriteOfCurrentModeChangesNothing) {
    VideoFixture f;
    // Without this render a redraw left over from setup would still be pending, and the last check
    // could not tell it from one caused by the port write.
    f.Render();
    RecordingOutput output;
    f.State.Output = &output;
    VideoPortWrite(f.State, 0x3D8, 0x29);
    EXPECT_EQ(output.ModeSets, 1);
    EXPECT_FALSE(f.State.Adapter.FullRedrawPending);
}

TEST(VideoBios, FourColourPalettes) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint16_t paletteCall; // BX of AH=0Bh, 0 = none
        std::array<uint8_t, 4> colours;
    };
    // BH = 0 sets background and intensity from BL, BH = 1 selects the palette. Intensity adds 8
    // to colours 1 to 3 and leaves the background: 3, 5, 7 become 11, 13, 15. Mode 5 has red (4)
    // in place of magenta (5).
    const Case cases[] = {
        {"mode 4", 4, 0, {0, 3, 5, 7}},
        {"mode 5", 5, 0, {0, 3, 4, 7}},
        {"mode 4, palette 0", 4, 0x0100, {0, 2, 4, 6}},
        {"mode 4, background 1", 4, 0x0001, {1, 3, 5, 7}},
        {"mode 4, intense", 4, 0x0010, {0, 11, 13, 15}},
        {"mode 5, intense", 5, 0x0010, {0, 11, 12, 15}},
    };
    for (const Case& c : cases) {
        VideoFixture f;
        f.Int10(c.mode);
        if (c.paletteCall) f.Int10(0x0B00, c.paletteCall);
        EXPECT_EQ(f.State.Adapter.ActivePalette, c.colours) << c.what;
    }
    VideoFixture f;
    f.Int10(0x0004);
    f.Int10(0x0B00, 0x0001);
    // Bit 5 (20h) holds the palette and the low bits the background, so palette 1 with background
    // 1 reads 21h.
    EXPECT_EQ(f.State.Adapter.ColourSelect, 0x21) << "palette bit stays";
    EXPECT_EQ(f.Bda(0x66), 0x21);
    // Selecting palette 0 clears bit 5 alone, and the background set before survives as 01h.
    f.Int10(0x0B00, 0x0100);
    EXPECT_EQ(f.State.Adapter.ColourSelect, 0x01);
}

TEST(VideoBios, CursorTypeReadBack) {
    VideoFixture f;
    f.Int10(0x0100, 0, 0x050D);
    // An end line of 0Dh is limited to 7, not masked to three bits, which would give 5.
    EXPECT_EQ(f.Int10(0x0300).CX, 0x0507);
    f.Int10(0x0100, 0, 0x2007);
    // The hiding value 20h in the start line is stored and returned as it is, so a guest can save
    // and restore a hidden cursor.
    EXPECT_EQ(f.Int10(0x0300).CX, 0x2007);
    EXPECT_EQ(f.Bda(0x61), 0x20);
}

TEST(VideoBios, CursorPositionPerPage) {
    VideoFixture f;
    f.Int10(0x0200, 0x0200, 0, 0x0A14); // page 2, row 10, column 20
    EXPECT_EQ(f.Int10(0x0300, 0x0200).DX, 0x0A14) << "inactive page keeps its own";
    // Positions are stored per page, but the adapter's cursor follows the active page alone; it
    // stays in row 0 until page 2 is displayed.
    EXPECT_EQ(f.State.Adapter.CursorRow, 0);
    f.Int10(0x0502);
    EXPECT_EQ(f.BdaWord(0x4E), 0x2000);
    // The data area counts bytes and the adapter counts words, so page 2 starts at 2000h in one
    // and at 1000h in the other.
    EXPECT_EQ(f.State.Adapter.DisplayStart, 0x1000);
    EXPECT_EQ(f.State.Adapter.CursorRow, 10);
    // Row 10, column 20 is cell 820, or byte 1640 of the page; (8192 + 1640) / 2 = 4916 words.
    EXPECT_EQ(f.State.Adapter.CursorAddress, (0x2000 + (10 * 80 + 20) * 2) / 2);
    // The 16 KB window holds four pages of 1000h bytes, numbered 0 to 3. Page 4 is refused both as
    // the active page and as the target of a cursor move, so its position slot stays 0.
    f.Int10(0x0504); // page 4 does not exist in mode 3
    EXPECT_EQ(f.Bda(0x62), 2);
    f.Int10(0x0200, 0x0400, 0, 0x0101);
    EXPECT_EQ(f.Bda(0x50 + 8), 0);
}

TEST(VideoBios, CrtcRegisters) {
    VideoFixture f;
    // The index port selects the register that the next access to the data port reaches, so the
    // order of the two writes matters.
    auto crtc = [&](uint8_t index, uint8_t value) {
        VideoPortWrite(f.State, 0x3D4, index);
        VideoPortWrite(f.State, 0x3D5, value);
    };
    crtc(14, 0x01);
    crtc(15, 0x42); // 0142h = row 4, column 2
    // 0142h is 322 words, and 322 = 4 * 80 + 2.
    EXPECT_EQ(f.State.Adapter.CursorRow, 4);
    EXPECT_EQ(f.State.Adapter.CursorColumn, 2);
    // Ports 3D6h and 3D7h answer as a second pair for index and data, and they share the selected
    // index with 3D4h and 3D5h.
    VideoPortWrite(f.State, 0x3D6, 15);
    EXPECT_EQ(VideoPortRead(f.State, 0x3D7), 0x42);
    // Clears the pending redraw first, so that the flag seen below comes from the start address
    // write. That write asks for a redraw even though 00h is already the high byte.
    f.Render();
    crtc(12, 0x00);
    EXPECT_TRUE(f.State.Adapter.FullRedrawPending);
    crtc(10, 0x20);
    EXPECT_EQ(f.State.Adapter.CursorStart, 0x20);
    VideoPortWrite(f.State, 0x3D4, 3);
    // Register 3 does not read back; the result is 0 whatever it holds.
    EXPECT_EQ(VideoPortRead(f.State, 0x3D5), 0);
    // Each read of the status port flips bits 0 and 3, so loops that wait for either level come to
    // an end: first 1Dh, then 14h.
    EXPECT_EQ(VideoPortRead(f.State, 0x3DA), 0x14 ^ 0x09);
    EXPECT_EQ(VideoPortRead(f.State, 0x3DA), 0x14);
    EXPECT_EQ(VideoPortRead(f.State, 0x3DB), 0xFF);
}

// Writes a string through teletype output, character by character.
void Teletype(VideoFixture& f, const std::string& text) {
    // The cast to uint8_t keeps a character above 7Fh from sign-extending into AH and changing the
    // function number.
    for (char c : text)
        f.Int10(uint16_t(0x0E00 | uint8_t(c)));
}

TEST(VideoBios, TeletypeLineFeedOnLastRowScrollsOnce) {
    VideoFixture f;
    f.Int10(0x0200, 0, 0, 0x1800); // row 24
    f.Vram()[0] = 'T';             // row 0
    f.Vram()[24 * 160] = 'B';      // row 24
    Teletype(f, "\n");
    EXPECT_EQ(f.Bda(0x51), 24);
    EXPECT_EQ(f.Vram()[23 * 160], 'B');
    // The row uncovered by the scroll is filled with spaces, and the 'B' written there appears one
    // row higher.
    EXPECT_EQ(f.Vram()[24 * 160], ' ');
    EXPECT_EQ(f.Vram()[0], ' ') << "row 0 left the screen";
}

// Writing in the last column wraps immediately, not when the next character arrives. The 'Z'
// itself therefore causes the first scroll, and the line feed, already on row 24, causes the
// second.
TEST(VideoBios, WrapAtLastColumnThenCrLfScrollsTwice) {
    VideoFixture f;
    f.Int10(0x0200, 0, 0, 0x184F); // row 24, column 79
    f.Vram()[23 * 160] = 'U';
    Teletype(f, "Z\r\n");
    // 'Z' at (24, 79) moved up twice to row 22; the 'U' of row 23 to row 21.
    EXPECT_EQ(f.Vram()[22 * 160 + 79 * 2], 'Z');
    EXPECT_EQ(f.Vram()[21 * 160], 'U');
    EXPECT_EQ(f.Bda(0x50), 0);
    EXPECT_EQ(f.Bda(0x51), 24);
}

TEST(VideoBios, TeletypeKeepsAttributesAndHandlesControls) {
    VideoFixture f;
    f.Vram()[1] = 0x1E;
    // The backspace moves the cursor to column 1 without erasing, so 'c' replaces 'b' and the
    // cursor ends in column 2. The bell beeps and takes up no cell.
    Teletype(f, "ab\bc\a");
    EXPECT_EQ(f.Vram()[0], 'a');
    EXPECT_EQ(f.Vram()[1], 0x1E) << "teletype keeps the attribute";
    EXPECT_EQ(f.Vram()[2], 'c');
    EXPECT_EQ(f.Bda(0x50), 2);
    EXPECT_EQ(f.Beeps, 1);
}

// Puts a string at ES:BP = 2000:0100 and calls AH=13h.
CpuState& WriteString(VideoFixture& f, uint8_t flags, const std::string& text, uint16_t cx,
                      uint16_t dx, uint8_t attribute = 0x4F) {
    std::copy(text.begin(), text.end(), f.Memory.begin() + 0x20100);
    f.Cpu.SegmentRegisters[SEG_ES] = 0x2000;
    f.Cpu.BP = 0x0100;
    // BL carries the attribute and BH stays 0, which addresses page 0.
    return f.Int10(uint16_t(0x1300 | flags), attribute, cx, dx);
}

TEST(VideoBios, WriteStringWithoutFlagsIgnoresLineFeedsAndCursors) {
    VideoFixture f;
    f.Int10(0x0200, 0, 0, 0x0304);
    // The position in DX says where the text goes, while the cursor stays at row 3, column 4. The
    // line feed counts towards CX but uses no cell, so 'B' directly follows 'A'.
    WriteString(f, 0, "A\nB", 3, 0x0000);
    EXPECT_EQ(f.Vram()[0], 'A');
    EXPECT_EQ(f.Vram()[1], 0x4F);
    EXPECT_EQ(f.Vram()[2], 'B') << "LF ignored";
    EXPECT_EQ(f.Bda(0x50), 4);
    EXPECT_EQ(f.Bda(0x51), 3);
    EXPECT_EQ(f.State.Adapter.CursorRow, 3);
}

TEST(VideoBios, WriteStringWithAttributesAndCursorUpdate) {
    VideoFixture f;
    // Bit 0 of the flags moves the cursor and bit 1 means that each character is followed by its
    // attribute. CX counts characters, so 2 stands for four bytes, and the cursor ends two cells
    // on, in column 4.
    WriteString(f, 0x03, std::string("H\x1Ei\x2F", 4), 2, 0x0102);
    EXPECT_EQ(f.Vram()[160 + 4], 'H');
    EXPECT_EQ(f.Vram()[160 + 5], 0x1E);
    EXPECT_EQ(f.Vram()[160 + 7], 0x2F);
    EXPECT_EQ(f.Bda(0x50), 4);
    EXPECT_EQ(f.Bda(0x51), 1);
}

TEST(VideoBios, WriteStringAtTheTopOfTheSegmentWraps) {
    VideoFixture f;
    f.Memory[0x2FFFF] = 'Q';
    // The offset after FFFFh is 0000h in the same segment. The second character must be read from
    // linear 20000h and not from 30000h.
    f.Memory[0x20000] = 'R';
    f.Cpu.SegmentRegisters[SEG_ES] = 0x2000;
    f.Cpu.BP = 0xFFFF;
    f.Int10(0x1300, 0x07, 2, 0);
    EXPECT_EQ(f.Vram()[0], 'Q');
    EXPECT_EQ(f.Vram()[2], 'R');
}

TEST(VideoBios, CharacterWritesAndReadsInText) {
    VideoFixture f;
    f.Int10(0x0200, 0, 0, 0x0002);
    // Three cells from column 2 fill bytes 4 to 9. The cursor does not move, so the calls below
    // start at byte 4 again.
    f.Int10(0x0941, 0x001F, 3); // 'A' x3, attribute 1Fh
    EXPECT_EQ(f.Vram()[4], 'A');
    EXPECT_EQ(f.Vram()[9], 0x1F);
    // Function 0Ah stores characters only, and the attribute 1Fh from the call before remains.
    f.Int10(0x0A42, 0, 1);
    EXPECT_EQ(f.Vram()[4], 'B');
    EXPECT_EQ(f.Vram()[5], 0x1F);
    EXPECT_EQ(f.Int10(0x0800).AX, 0x1F42);
}

TEST(VideoBios, CharacterCountIsBoundedByTheWindow) {
    VideoFixture f;
    f.Int10(0x0200, 0, 0, 0x184F);
    // Starting at the last visible cell, the count would run far past the window. The byte checked
    // is the first one after it, at BC000h.
    f.Int10(0x0941, 0x0007, 0xFFFF); // far more cells than the window holds
    EXPECT_EQ(f.Memory[0xB8000 + 0x4000], 0) << "nothing beyond the 16 KB window";
}

TEST(VideoBios, GraphicsCharactersAreDrawnAndReadBack) {
    for (uint8_t mode : {4, 6}) {
        VideoFixture f;
        f.Int10(mode);
        f.Int10(0x0200, 0, 0, 0x0201); // row 2, column 1
        f.Int10(0x0948, 0x0003, 2);    // 'H' twice, colour 3
        const std::span<const uint8_t> font = FindFontResource(FONT_8X8);
        const uint8_t row0 = font['H' * 8], row1 = font['H' * 8 + 1];
        if (mode == 6) {
            // A text row takes eight scan lines, four in each bank, so row 2 starts at 2 * 4 * 80
            // = 640 in both. Glyph row 0 goes to the even bank and glyph row 1 to the odd one.
            EXPECT_EQ(f.Vram()[1 + 2 * 320], row0);
            EXPECT_EQ(f.Vram()[0x2000 + 1 + 2 * 320], row1);
        } else {
            // At two bits per pixel a character is two bytes wide, so column 1 covers bytes 2 and
            // 3.
            EXPECT_NE(f.Vram()[2 + 2 * 320] | f.Vram()[3 + 2 * 320], 0);
        }
        // Graphics memory holds no character codes, so the read compares the cell's pixels with
        // the font.
        EXPECT_EQ(f.Int10(0x0800).AX & 0xFF, 'H') << int(mode);
        f.Int10(0x0200, 0, 0, 0x0000);
        EXPECT_EQ(f.Int10(0x0800).AX & 0xFF, 0) << "blank cell matches glyph 0";
    }
}

TEST(VideoBios, PixelsInGraphicsModes) {
    VideoFixture f;
    f.Int10(0x0004);
    f.Int10(0x0C03, 0, 5, 1); // column 5, row 1
    // Row 1 is the first line of the odd bank. Column 5 is in byte 5 / 4 = 1 as its second pixel,
    // which occupies bits 5 and 4.
    EXPECT_EQ(f.Vram()[0x2000 + 1], 0x03 << 4);
    EXPECT_EQ(f.Int10(0x0D00, 0, 5, 1).AX & 0xFF, 3);
    // Bit 7 of AL combines the colour with the old pixel: 3 xor 1 = 2.
    f.Int10(0x0C81, 0, 5, 1); // exclusive-or 1
    EXPECT_EQ(f.Int10(0x0D00, 0, 5, 1).AX & 0xFF, 2);
    std::vector<uint8_t> before(f.Vram(), f.Vram() + 0x4000);
    f.Int10(0x0C03, 0, 0, 200);
    f.Int10(0x0C03, 0, 320, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), f.Vram())) << "off-screen pixels";
    // AL goes in as FFh, so the 0 shows that the call stores a result for a pixel outside the
    // screen.
    EXPECT_EQ(f.Int10(0x0DFF, 0, 0, 200).AX & 0xFF, 0);
    f.Int10(0x0006);
    f.Int10(0x0C01, 0, 639, 199);
    EXPECT_EQ(f.Vram()[0x2000 + 99 * 80 + 79], 0x01);
}

TEST(VideoBios, PixelFunctionsDoNothingInText) {
    VideoFixture f;
    f.Int10(0x0C0F, 0, 0, 0);
    EXPECT_EQ(f.Vram()[0], 0x20);
    // In text modes the call returns with AX untouched; 55h would change if a colour were stored
    // in AL.
    EXPECT_EQ(f.Int10(0x0D55).AX, 0x0D55);
}

TEST(VideoBios, ScrollWindowTable) {
    struct Case {
        const char* what;
        // AH is 06h for up or 07h for down and AL the number of lines; BH is the attribute for
        // vacated rows, CX the top left and DX the bottom right corner, row in the high byte.
        uint16_t ax, bx, cx, dx;
        int row;               // a row to look at, column 0
        uint8_t ch, attribute; // what it holds afterwards
    };
    // Row r holds the character 'a' + r before each call.
    const Case cases[] = {
        {"up 1", 0x0601, 0x1700, 0x0000, 0x184F, 0, 'b', 0x07},
        {"up 1 vacates the bottom", 0x0601, 0x1700, 0x0000, 0x184F, 24, ' ', 0x17},
        {"down 2", 0x0702, 0x2000, 0x0000, 0x184F, 5, 'd', 0x07},
        {"down 2 vacates the top", 0x0702, 0x2000, 0x0000, 0x184F, 1, ' ', 0x20},
        {"AL 0 blanks", 0x0600, 0x3000, 0x0000, 0x184F, 10, ' ', 0x30},
        {"too many lines blank", 0x0630, 0x3000, 0x0500, 0x064F, 6, ' ', 0x30},
        {"outside the window untouched", 0x0601, 0x1700, 0x0500, 0x064F, 7, 'h', 0x07},
        {"bottom limited to 24", 0x0601, 0x1700, 0x1000, 0x304F, 24, ' ', 0x17},
        {"top below bottom does nothing", 0x0601, 0x1700, 0x0900, 0x084F, 9, 'j', 0x07},
    };
    for (const Case& c : cases) {
        VideoFixture f;
        // Only characters are written, so the attributes keep the 07h from initialisation, and a
        // row that merely moved can be told from a vacated one. After "down 2", row 5 holds what
        // row 3 had, a 'd' with 07h.
        for (int r = 0; r < 25; ++r)
            for (int col = 0; col < 80; ++col)
                f.Vram()[r * 160 + col * 2] = uint8_t('a' + r);
        f.Int10(c.ax, c.bx, c.cx, c.dx);
        EXPECT_EQ(f.Vram()[c.row * 160], c.ch) << c.what;
        EXPECT_EQ(f.Vram()[c.row * 160 + 1], c.attribute) << c.what;
    }
}

TEST(VideoBios, ScrollInGraphicsMovesScanLinePairs) {
    VideoFixture f;
    f.Int10(0x0006);
    f.Vram()[4 * 80] = 0xAA;          // text row 1, even bank
    f.Vram()[0x2000 + 4 * 80] = 0x55; // text row 1, odd bank
    f.Int10(0x0601, 0x7700, 0x0000, 0x184F);
    EXPECT_EQ(f.Vram()[0], 0xAA);
    EXPECT_EQ(f.Vram()[0x2000], 0x55);
    EXPECT_EQ(f.Vram()[96 * 80], 0x77) << "vacated pairs get BH";
    EXPECT_EQ(f.Vram()[0x2000 + 99 * 80 + 79], 0x77);
}

TEST(VideoBios, AcceleratedScrollMovesTheSurfaceThroughTheOutput) {
    VideoFixture f;
    RecordingOutput output;
    output.Moves = true;
    f.State.Output = &output;
    // The output moves pixels that are already on the surface, so they have to be current before
    // the scroll.
    f.Render();
    f.Vram()[160] = 'x';
    f.Int10(0x0601, 0x1200, 0x0000, 0x184F);
    ASSERT_EQ(output.Scrolls.size(), 1u);
    // One text row up is 16 surface lines up, hence the negative distance.
    EXPECT_EQ(output.Scrolls[0], std::make_pair(Rect{0, 0, 640, 400}, -16));
    ASSERT_EQ(output.Fills.size(), 1u);
    // The vacated bottom row is filled with the background of attribute 12h, its high nibble,
    // colour 1.
    EXPECT_EQ(output.Fills[0], std::make_pair(Rect{0, 384, 640, 400}, uint16_t(1)));
    EXPECT_EQ(f.Vram()[0], 'x') << "memory moved";
    // The surface was moved along with memory, so recording the change as well would only draw the
    // same cells twice.
    EXPECT_TRUE(f.State.Dirty.Empty()) << "without recording";
}

TEST(VideoBios, GetModeAndLightPen) {
    VideoFixture f;
    f.Int10(0x0501);
    CpuState& c = f.Int10(0x0F00);
    // AH holds the column count (50h = 80) and AL the mode.
    EXPECT_EQ(c.AX, 0x5003);
    EXPECT_EQ(c.BX >> 8, 1);
    CpuState& pen = f.Int10(0x0400, 1, 2, 3);
    // AH = 0 reports that the pen was not triggered, and the registers passed as 1, 2 and 3 come
    // back cleared.
    EXPECT_EQ(pen.AX >> 8, 0);
    EXPECT_EQ(pen.BX | pen.CX | pen.DX, 0);
    EXPECT_EQ(f.Int10(0x1234, 5, 6, 7).AX, 0x1234) << "no function";
}

TEST(VideoBios, BootStringKeepsAttributesWhileTheAdapterOwnsTheScreen) {
    VideoFixture f;
    f.Vram()[1] = 0x1E;
    // The explicit length of 7 keeps the embedded zero and the 'Y' in the view, so the stop comes
    // from the function and not from the literal. The attribute argument has no effect here.
    WriteBootString(f.State, std::string_view("OK\r\nX\0Y", 7), 0x4F);
    EXPECT_EQ(f.Vram()[0], 'O');
    EXPECT_EQ(f.Vram()[1], 0x1E);
    EXPECT_EQ(f.Vram()[160], 'X');
    EXPECT_EQ(f.Vram()[162], ' ') << "stops at the zero byte";
    EXPECT_EQ(f.Bda(0x50), 1);
    EXPECT_EQ(f.Bda(0x51), 1);
}

TEST(DirtyRanges, SequentialWritesMergeWithTheSlack) {
    VideoFixture f;
    f.Render();
    // Every second byte is marked, yet the one-byte gaps are bridged: the entry runs from 100 to
    // 118, a length of 19. Last is the index of the newest entry, so 0 means that one is in use.
    for (uint32_t b = 100; b < 120; b += 2)
        MarkVideoDirty(f.State, f.Vram() + b, 1);
    EXPECT_EQ(f.State.Dirty.Last, 0);
    EXPECT_EQ(f.State.Dirty.Entries[0].Offset, 100);
    EXPECT_EQ(f.State.Dirty.Entries[0].Length, 19);
    MarkVideoDirty(f.State, f.Vram() + 90, 1); // backwards: a new entry
    EXPECT_EQ(f.State.Dirty.Last, 1);
    // Offsets wrap at 16 KB, so 4000h + 92 counts as 92 and extends the entry that begins at 90 to
    // a length of 3.
    MarkVideoDirty(f.State, f.Vram() + 0x4000 + 92, 1); // folded, within the slack
    EXPECT_EQ(f.State.Dirty.Last, 1);
    EXPECT_EQ(f.State.Dirty.Entries[1].Length, 3);
    MarkVideoDirty(f.State, f.Vram() + 96, 1); // beyond the slack
    EXPECT_EQ(f.State.Dirty.Last, 2);
}

TEST(DirtyRanges, FullListForcesAFlushBeforeTheNextEntry) {
    VideoFixture f;
    f.Render();
    f.Vram()[0] = 0xDB; // a full block at row 0, column 0, drawn only by a flush
    // Descending offsets eight bytes apart cannot merge, so each mark takes an entry of its own,
    // from 1016 down to 0. The last one covers the block at offset 0.
    for (int i = 0; i < 128; ++i)
        MarkVideoDirty(f.State, f.Vram() + (127 - i) * 8, 1);
    EXPECT_EQ(f.State.Dirty.Last, 127);
    EXPECT_EQ(f.Pixel(0, 0), 0);
    // With all 128 entries used, the next mark first draws what is recorded and then starts the
    // list again with itself as entry 0.
    MarkVideoDirty(f.State, f.Vram() + 2000, 1);
    EXPECT_EQ(f.Pixel(0, 0), 7) << "flushed";
    EXPECT_EQ(f.State.Dirty.Last, 0);
    EXPECT_EQ(f.State.Dirty.Entries[0].Offset, 2000);
}

TEST(PaletteServices, ReadAndWriteEntries) {
    VideoFixture f;
    f.Cpu.AX = 0x0004;
    f.Cpu.BX = 0x00FA;
    WritePaletteEntryService(f.State, f.Cpu);
    // FAh keeps its low four bits, 0Ah.
    EXPECT_EQ(f.State.Palette.Map[4], 0x0A) << "masked to the depth";
    f.Cpu.AX = 0x0014; // bits 0-3 only
    // The index is masked as well: 14h gives 4, the entry written above.
    ReadPaletteEntryService(f.State, f.Cpu);
    EXPECT_EQ(f.Cpu.BX, 0x0A);
}

// What the service's entry tells the translation tier: every function, in a
// text and a graphics mode, stores only into the window and the data area.
TEST(VideoBios, ServiceStoresOnlyWhereItsEntrySays) {
    const ServiceStores stores = VideoServiceStores(CpuState{});
    // Were this set, the list of areas would say nothing and the checks below would be
    // meaningless.
    ASSERT_FALSE(stores.Anywhere);
    const auto declared = [&](uint32_t linear) {
        for (const GuestArea& area : stores.Areas) {
            const uint32_t first = Linear(area.Segment, area.Offset);
            // The comparison with first has to come before the subtraction, which is unsigned and
            // would wrap for lower addresses.
            if (linear >= first && linear - first < area.Bytes) return true;
        }
        return false;
    };
    for (const uint16_t mode : {0x0003, 0x0004}) {
        VideoFixture f;
        f.Int10(mode);
        f.Cpu.SegmentRegisters[SEG_ES] = 0x1000;
        for (int function = 0; function <= 0x14; ++function) {
            // Scrolls, writes and string output across the whole screen.
            const std::vector<uint8_t> before = f.Memory;
            // AL = 41h is too high for a mode or a page, so functions 00h and 05h leave the mode
            // under test in place. CX = 0100h serves as a window corner for the scrolls and as a
            // count of 256 for the writes.
            f.Int10(uint16_t(function << 8 | 0x41), 0x0107, 0x0100, 0x184F);
            for (uint32_t at = 0; at < GUEST_MEMORY_SIZE; ++at) {
                if (declared(at % ONE_MB)) continue; // the wrap area mirrors the data area
                ASSERT_EQ(f.Memory[at], before[at]) << function << " at " << at;
            }
        }
    }
}

} // namespace
} // namespace vemlo::test
