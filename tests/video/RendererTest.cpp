// From video memory to surface pixels: cell geometry, the text and graphics
// renderers at each depth, what a flush draws, DirtyBounds and the cursor.
#include "video/VideoFixture.h"

namespace vemlo::test {
namespace {

TEST(CellGeometry, FromTheClientSize) {
    struct Case {
        int w, h;
        // These three come from the client size alone: cell width in 80-column and 40-column
        // modes, and cell height.
        int cell80, cell40, height; // height after attaching (doubled when needed)
        bool doubled;
        int screenWidth, screenHeight; // in mode 3
    };
    // The mode 3 screen is the cell times an 80 by 25 grid. For 640x480, 8 * 80 = 640 and 18 * 25
    // = 450, so 30 client rows stay uncovered. At 240 pixels the cell does not shrink below 6, so
    // the 480-pixel screen is wider than the client.
    const Case cases[] = {
        {640, 400, 8, 16, 16, true, 640, 400}, {640, 480, 8, 16, 18, true, 640, 450},
        {640, 300, 8, 16, 9, false, 640, 225}, {800, 600, 8, 16, 8, false, 640, 200},
        {320, 200, 4, 8, 8, false, 320, 200},  {480, 240, 6, 12, 9, false, 480, 225},
        {240, 200, 6, 6, 8, false, 480, 200},
    };
    for (const Case& c : cases) {
        VideoFixture f(c.w, c.h);
        const RendererState& r = f.State.Render;
        EXPECT_EQ(r.CellWidth80, c.cell80) << c.w << "x" << c.h;
        EXPECT_EQ(r.CellWidth40, c.cell40) << c.w << "x" << c.h;
        EXPECT_EQ(r.CellHeight, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(r.DoubleHeight, c.doubled) << c.w << "x" << c.h;
        EXPECT_EQ(r.ScreenWidth, c.screenWidth) << c.w << "x" << c.h;
        EXPECT_EQ(r.ScreenHeight, c.screenHeight) << c.w << "x" << c.h;
    }
}

TEST(CellGeometry, GraphicsScreensAt640By400) {
    VideoFixture f;
    // 40 columns of 16 pixels fill the same 640 as 80 columns of 8.
    f.Int10(0x0001);
    EXPECT_EQ(f.State.Render.CellWidth, 16);
    EXPECT_EQ(f.State.Render.ScreenWidth, 640);
    f.Int10(0x0004);
    // Stretching doubles the 320x200 picture both ways, which gives 640x400.
    EXPECT_TRUE(f.State.Render.StretchLores);
    EXPECT_EQ(f.State.Render.ScreenWidth, 640);
    EXPECT_EQ(f.State.Render.ScreenHeight, 400);
    EXPECT_EQ(f.State.Dirty.MergeSlack, 1);
    // Mode 6 is already 640 wide, so only its 200 scan lines are doubled.
    f.Int10(0x0006);
    EXPECT_EQ(f.State.Render.ScreenHeight, 400);
}

TEST(AttachSurface, RejectsBadSurfaces) {
    VideoFixture f;
    // Far smaller than a 640x400 surface, so each call must be refused before anything is drawn
    // through the pointer.
    uint8_t buffer[16];
    uint8_t* before = f.State.Render.Surface;
    EXPECT_FALSE(AttachSurface(f.State, nullptr, 640, 400, 8, 640));
    // Each call spoils one argument: 239 and 199 lie just under the 240x200 client that the
    // geometry table accepts.
    EXPECT_FALSE(AttachSurface(f.State, buffer, 239, 400, 8, 640));
    EXPECT_FALSE(AttachSurface(f.State, buffer, 640, 199, 8, 640));
    EXPECT_FALSE(AttachSurface(f.State, buffer, 640, 400, 17, 640));
    // A refused surface must leave the earlier one attached, or later renders would have nowhere
    // valid to draw.
    EXPECT_EQ(f.State.Render.Surface, before);
}

// The pixels of a cell as host values, row by row.
std::vector<uint16_t> CellPixels(const VideoFixture& f, int x, int y, int w, int h) {
    std::vector<uint16_t> out;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            out.push_back(f.Pixel(x + c, y + r));
    return out;
}

TEST(TextRenderers, EveryWidthAndDepthDrawsTheGlyph) {
    // A window size per cell width (80 columns give 4, 6, 8; 40 columns 12, 16).
    struct Case {
        int w, h, mode, cell;
    };
    // A height of 200 gives 8-line cells without doubling, so font row r lands on surface row r in
    // every case.
    const Case cases[] = {
        {320, 200, 3, 4}, {480, 200, 3, 6}, {640, 200, 3, 8}, {480, 200, 1, 12}, {640, 200, 1, 16}};
    const std::span<const uint8_t> font8 = FindFontResource(FONT_8X8);
    for (int depth : {2, 4, 8}) {
        for (const Case& c : cases) {
            VideoFixture f(c.w, c.h, depth);
            f.Int10(uint16_t(c.mode));
            ASSERT_EQ(f.State.Render.CellWidth, c.cell);
            // Rendering first settles the mode set, so the next render has the two written cells
            // to draw.
            f.Render();
            // Attribute 1Fh: colour 15 on colour 1, through the map of the depth.
            f.GuestWrite(2, 0xDB);
            f.GuestWrite(3, 0x1F);
            f.GuestWrite(4, 'A');
            f.GuestWrite(5, 0x1F);
            f.Render();
            const uint16_t fg = f.State.Palette.Map[15], bg = f.State.Palette.Map[1];
            for (uint16_t p : CellPixels(f, c.cell, 0, c.cell, 8))
                ASSERT_EQ(p, fg) << depth;
            // 'A' in the 8-pixel font: compare its pixels, widened for 16.
            if (c.cell == 8 || c.cell == 16) {
                for (int r = 0; r < 8; ++r)
                    for (int px = 0; px < c.cell; ++px) {
                        // The expression maps a surface column back to a font bit. In a 16-pixel
                        // cell, px 0 and 1 both give bit 0 (mask 80h) and px 15 gives bit 7 (mask
                        // 01h); in an 8-pixel cell px is the bit number itself.
                        const bool ink = font8['A' * 8 + r] & (0x80 >> (px * 8 / c.cell));
                        ASSERT_EQ(f.Pixel(2 * c.cell + px, r), ink ? fg : bg)
                            << "depth " << depth << " cell " << c.cell << " row " << r;
                    }
            }
            EXPECT_EQ(f.Pixel(0, 0), f.State.Palette.Map[0]) << "space on black";
        }
    }
}

// Six pixels of two bits are 12 bits, so a cell covers one and a half bytes. Drawing a single cell
// must therefore merge with the half byte that belongs to its neighbour instead of storing whole
// bytes.
TEST(TextRenderers, SixPixelCellsAtTwoBitsKeepTheNeighboursNibbles) {
    VideoFixture f(480, 200, 2);
    ASSERT_EQ(f.State.Render.CellWidth, 6);
    f.Render();
    std::vector<uint8_t>& bits = f.Screen.Surface.Bits;
    // Cells 0 and 1 share byte 1 of every row: x = 0..5 and 6..11.
    for (int i = 0; i < 4; ++i) {
        f.GuestWrite(i * 2, 0xDB);
        f.GuestWrite(i * 2 + 1, 0x0F);
    }
    f.Render();
    // Multiplying by 55h repeats a two-bit value in all four pixels of a byte: 3 becomes FFh and 1
    // becomes 55h.
    const uint8_t level = uint8_t(f.State.Palette.Map[15] * 0x55);
    EXPECT_EQ(bits[0], level);
    EXPECT_EQ(bits[1], level);
    EXPECT_EQ(bits[2], level);
    // Redraw cell 1 as a space: byte 1 keeps its high nibble (cell 0).
    f.GuestWrite(2, ' ');
    f.Render();
    const uint8_t black = uint8_t(f.State.Palette.Map[0] * 0x55);
    // With a level of FFh and black 00h, the shared byte would become F0h.
    EXPECT_EQ(bits[1], uint8_t((level & 0xF0) | (black & 0x0F)));
    // Byte 2 holds x = 8..11, all inside cell 1, so it turns black as a whole, while byte 3 starts
    // cell 2 at x = 12.
    EXPECT_EQ(bits[2], black);
    EXPECT_EQ(bits[3], level) << "cell 2 untouched";
    // And redrawing cell 0 keeps the low nibble (cell 1).
    f.GuestWrite(0, ' ');
    f.GuestWrite(2, 0xDB);
    f.Render();
    EXPECT_EQ(bits[0], black);
    EXPECT_EQ(bits[1], uint8_t((black & 0xF0) | (level & 0x0F)));
}

// The second write touches only the odd byte of the cell. The flush has to go from offset 1 back
// to the cell and combine the new attribute with the block character stored earlier, otherwise
// some of the 8x16 pixels would keep colour 7.
TEST(TextRenderers, AnAttributeWriteRedrawsItsCell) {
    VideoFixture f;
    f.GuestWrite(0, 0xDB);
    f.Render();
    EXPECT_EQ(f.Pixel(0, 0), 7);
    f.GuestWrite(1, 0x0C); // the attribute byte alone
    f.Render();
    for (uint16_t p : CellPixels(f, 0, 0, 8, 16))
        ASSERT_EQ(p, 12);
}

TEST(TextRenderers, WritesOutsideTheDisplayedPageDrawNothing) {
    VideoFixture f;
    f.Render();
    // A copy of the whole surface, so a stray pixel anywhere fails the comparison, not just one in
    // the expected cell.
    std::vector<uint8_t> before = f.Screen.Surface.Bits;
    f.GuestWrite(0x1000, 0xDB); // page 1
    f.Render();
    EXPECT_EQ(f.Screen.Surface.Bits, before);
}

TEST(TextRenderers, CellHeightChangeReleasesTheCaches) {
    VideoFixture f;
    f.Render();
    ASSERT_TRUE(f.State.Render.NarrowSlot);
    // The height is given undoubled; this surface doubles, so 9 becomes 18.
    SetCellHeight(f.State, 9);
    EXPECT_EQ(f.State.Render.CellHeight, 18);
    // The slot was built for 16-row cells and would hold too few rows for 18, so it has to go at
    // once. The next text render builds it again at the new height.
    EXPECT_FALSE(f.State.Render.NarrowSlot);
    f.GuestWrite(0, 'A');
    f.Render();
    ASSERT_TRUE(f.State.Render.NarrowSlot);
    EXPECT_EQ(f.State.Render.NarrowSlot->Rows, 18);
}

TEST(GraphicsRenderers, ModeFourByteAtDepthEightUnstretched) {
    VideoFixture f(320, 200, 8);
    f.Int10(0x0004);
    ASSERT_FALSE(f.State.Render.StretchLores);
    f.Render();
    f.GuestWrite(0, 0x1B); // pixel values 0, 1, 2, 3
    f.Render();
    // In mode 4 the active palette is 0, 3, 5, 7, so the byte 1Bh (00 01 10 11) shows those four
    // colours from left to right.
    const auto& p = f.State.Adapter.ActivePalette;
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(f.Pixel(x, 0), p[x]) << x;
    EXPECT_EQ(f.Pixel(4, 0), 0);
}

TEST(GraphicsRenderers, OddBankLandsOnScanLineOne) {
    struct Case {
        int w, h, mode;
        int row; // surface row of scan line 1
    };
    for (const Case c :
         {Case{640, 400, 6, 2}, Case{640, 300, 6, 1}, Case{640, 400, 4, 2}, Case{320, 200, 5, 1}}) {
        VideoFixture f(c.w, c.h, 8);
        f.Int10(uint16_t(c.mode));
        f.Render();
        f.GuestWrite(0x2000, 0xFF);
        f.Render();
        // A set bit in mode 6 draws colour 15. In modes 4 and 5 the pixel value is 3, which is
        // colour 7 in both palettes.
        EXPECT_EQ(f.Pixel(0, c.row), c.mode == 6 ? 15 : 7) << c.mode;
        EXPECT_EQ(f.Pixel(0, c.row - 1), 0) << c.mode;
    }
}

TEST(GraphicsRenderers, StretchedAndDirectLores) {
    VideoFixture stretched(640, 400, 4);
    stretched.Int10(0x0004);
    stretched.Render();
    stretched.GuestWrite(0, 0xC0); // first pixel value 3
    stretched.Render();
    const uint16_t c3 = stretched.State.Palette.Map[stretched.State.Adapter.ActivePalette[3]];
    // One guest pixel covers a 2x2 block, so (0, 0) and (1, 1) share the first value and x = 2
    // begins the second pixel, whose value is 0.
    EXPECT_EQ(stretched.Pixel(0, 0), c3);
    EXPECT_EQ(stretched.Pixel(1, 1), c3);
    EXPECT_EQ(stretched.Pixel(2, 0), stretched.State.Palette.Map[0]);

    VideoFixture direct(640, 400, 2,
                        [](SettingsStore& s) { s.WriteInt("Display", "UseDirectLores", 1); });
    direct.Int10(0x0004);
    EXPECT_FALSE(direct.State.Render.StretchLores);
    direct.Render();
    // At two bits per pixel a surface byte holds four pixels, just like a guest byte, so no
    // translation is needed and guest byte 1 lands in surface byte 1.
    direct.GuestWrite(1, 0x1B);
    direct.Render();
    EXPECT_EQ(direct.Screen.Surface.Bits[1], 0x1B) << "copied unchanged";
}

TEST(DirtyBounds, StayEmptyWithoutADisplay) {
    VideoFixture f;
    f.State.Output = &NoVideoOutput();
    // Clears whatever setup has already gathered, so the final check sees only the effect of this
    // write.
    ResetDirtyBounds(f.State.Render);
    f.GuestWrite(0, 'A');
    f.Render();
    EXPECT_TRUE(DirtyBoundsEmpty(f.State.Render));
}

TEST(DirtyBounds, OneRectanglePerTick) {
    VideoFixture f;
    RecordingOutput output;
    f.State.Output = &output;
    std::vector<Rect>& published = output.Invalidated;
    f.Render();
    published.clear();
    f.GuestWrite(2 * 2, 'A');            // row 0, column 2
    f.GuestWrite(3 * 160 + 10 * 2, 'B'); // row 3, column 10
    f.Render();
    ASSERT_GE(published.size(), 1u);
    // The union of both cells: column 2 of row 0 spans (16, 0) to (24, 16), and column 10 of row 3
    // spans (80, 48) to (88, 64).
    EXPECT_EQ(published[0], (Rect{16, 0, 88, 64}));
}

TEST(Cursor, BlinksWithTheTickTime) {
    VideoFixture f;
    uint32_t& now = f.Now;
    RecordingOutput output;
    f.State.Output = &output;
    std::vector<Rect>& drawn = output.Cursors;
    std::vector<Rect>& invalidated = output.Invalidated;
    f.Int10(0x0200, 0, 0, 0x0203); // row 2, column 3
    f.Render();
    invalidated.clear();
    // The phase changes only when more than 250 ms have passed since the last change, so 250 is
    // still too early and 251 is enough.
    now = 250;
    f.Render();
    EXPECT_TRUE(drawn.empty()) << "not more than 250 ms yet";
    now = 251;
    f.Render();
    ASSERT_EQ(drawn.size(), 1u);
    // Start 6, end 7 in 16-line cells: rows 12-15 of the cell.
    EXPECT_EQ(drawn[0], (Rect{24, 32 + 12, 24 + 8, 32 + 16}));
    // 349 ms after the cursor came on it goes off again, and the whole cell is invalidated, not
    // just the cursor lines.
    now = 600;
    f.Render();
    ASSERT_EQ(invalidated.size(), 1u);
    EXPECT_EQ(invalidated[0], (Rect{24, 32, 32, 48}));
    // A start line of 20h hides it, but the phase keeps toggling.
    f.Int10(0x0100, 0, 0x2007);
    // 300 ms later the phase is on again, but the hidden cursor adds nothing to the one rectangle
    // drawn before.
    now = 900;
    f.Render();
    EXPECT_EQ(drawn.size(), 1u);
    DisplayTick(f.State, true);
    invalidated.clear();
    now = 1200;
    f.Render();
    ASSERT_EQ(invalidated.size(), 1u) << "the off phase still restores the cell";
    EXPECT_EQ(invalidated[0], (Rect{24, 32, 32, 48}));
}

TEST(Cursor, WithoutADisplayTheCellIsRenderedAgain) {
    VideoFixture f;
    uint32_t& now = f.Now;
    f.State.Output = &NoVideoOutput();
    f.Render();
    now = 300;
    f.Render();         // on
    f.Vram()[0] = 0xDB; // changed behind the dirty list's back
    now = 600;
    f.Render(); // off: the remembered cell is drawn again
    // No write was recorded for this cell, so colour 7 can only come from the off phase drawing it
    // afresh from video memory.
    EXPECT_EQ(f.Pixel(0, 0), 7);
}

} // namespace
} // namespace vemlo::test
