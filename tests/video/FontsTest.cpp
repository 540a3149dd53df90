// The ROM fonts and their expansion into glyph caches.
#include "video/GlyphCache.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vemlo::test {
namespace {

// Checks the built-in fonts in two stages: the raw bytes that FindFontResource returns for an id,
// then what FontRecord and BuildGlyphCache make of them. Fonts 226, 206 and 207 are plain tables
// of eight one-byte rows per character, so character ch starts at ch * 8, while 203, 204 and 205
// are read glyph by glyph through FontRecord. The cache tests compare masks with the source rows,
// or one cache with another, at several widths, heights and bits per pixel. Tests that need a
// FontSet make their own, so no font loaded by one test is seen by the next.
TEST(Fonts, ResourcesHaveTheirSizes) {
    struct Case {
        uint16_t id;
        size_t size;
    };
    // 2048 is 256 characters of 8 rows. The other three hold 1034 bytes more than their rows need:
    // font 204 has 256 glyphs of 11 two-byte rows, 5632 bytes, and 5632 + 1034 = 6666.
    for (const Case c : {Case{226, 2048}, Case{206, 2048}, Case{207, 2048}, Case{203, 3082},
                         Case{204, 6666}, Case{205, 7178}})
        EXPECT_EQ(FindFontResource(c.id).size(), c.size) << c.id;
    EXPECT_TRUE(FindFontResource(208).empty());
    FontSet fonts;
    EXPECT_FALSE(LoadFont(fonts, 208));
    EXPECT_TRUE(LoadFont(fonts, 206));
}

TEST(Fonts, GlyphsStayInsideTheirWidthAndAreNotBlank) {
    struct Case {
        uint16_t id;
        uint8_t unused; // bits that must stay clear
    };
    // Pixels start at bit 7, so 0x0F leaves 4 usable columns and 0x03 leaves 6. Font 207 uses all
    // 8, and its mask of 0 checks nothing.
    for (const Case c : {Case{226, 0x0F}, Case{206, 0x03}, Case{207, 0x00}}) {
        const std::span<const uint8_t> f = FindFontResource(c.id);
        for (size_t i = 0; i < f.size(); ++i)
            ASSERT_EQ(f[i] & c.unused, 0) << c.id << " byte " << i;
        // Every character but the blank ones has ink.
        for (int ch = 1; ch < 255; ++ch) {
            // The loop bounds already leave out characters 0 and 255; the space is the third one
            // allowed to be blank.
            if (ch == 0x20) continue;
            const int ink = std::accumulate(f.begin() + ch * 8, f.begin() + ch * 8 + 8, 0);
            EXPECT_NE(ink, 0) << c.id << " character " << ch;
        }
    }
}

TEST(Fonts, BoxDrawingJoinsAcrossCells) {
    // The vertical line of B3h reaches the top and bottom rows, the horizontal
    // line of C4h the left and right columns, in every 8-row font.
    for (const auto& [id, rightBit] :
         {std::pair{226, 0x10}, std::pair{206, 0x04}, std::pair{207, 0x01}}) {
        // rightBit is the lowest bit the font's width uses: 0x10 for 4 pixels, 0x04 for 6, 0x01
        // for 8.
        const std::span<const uint8_t> f = FindFontResource(uint16_t(id));
        EXPECT_NE(f[0xB3 * 8], 0) << id;
        EXPECT_NE(f[0xB3 * 8 + 7], 0) << id;
        bool left = false, right = false;
        // The flags gather over all eight rows because the line's row may differ from font to
        // font.
        for (int r = 0; r < 8; ++r) {
            left |= (f[0xC4 * 8 + r] & 0x80) != 0;
            right |= (f[0xC4 * 8 + r] & rightBit) != 0;
        }
        EXPECT_TRUE(left && right) << id;
    }
}

TEST(Fonts, RecordFontsDescribeEveryGlyph) {
    struct Case {
        uint16_t id, width, height;
    };
    for (const Case c : {Case{203, 8, 8}, Case{204, 10, 11}, Case{205, 16, 12}}) {
        FontSet fonts;
        for (int ch = 0; ch < 256; ++ch) {
            const FontRecordView r = FontRecord(fonts, c.id, uint8_t(ch));
            ASSERT_EQ(r.Width, c.width) << c.id;
            ASSERT_EQ(r.Height, c.height) << c.id;
            // A row wider than 8 pixels takes two bytes, so a 10 x 11 glyph has 22 and a 16 x 12
            // glyph 24.
            ASSERT_EQ(r.Rows.size(), size_t(c.height) * (c.width > 8 ? 2 : 1));
        }
        const FontRecordView a = FontRecord(fonts, c.id, 'A');
        EXPECT_NE(std::accumulate(a.Rows.begin(), a.Rows.end(), 0), 0);
    }
    FontSet fonts;
    EXPECT_EQ(FontRecord(fonts, 207, 'A').Width, 0) << "not a record font";
}

TEST(GlyphCache, RowBytesByWidthAndExpansion) {
    struct Case {
        int width, e, bytes;
    };
    // A row takes width * e bits rounded up to whole bytes: 6 pixels at 2 bits are 12 bits, hence
    // 2 bytes, and at 4 bits exactly 3.
    for (const Case c : {Case{4, 2, 1}, Case{4, 4, 2}, Case{4, 8, 4}, Case{6, 2, 2}, Case{6, 4, 3},
                         Case{6, 8, 6}, Case{8, 2, 2}, Case{8, 4, 4}, Case{8, 8, 8}}) {
        FontSet fonts;
        auto cache = BuildGlyphCache(fonts, c.width, 8, c.e);
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->RowBytes, c.bytes) << c.width << "x" << c.e;
        EXPECT_EQ(cache->Masks.size(), size_t(256) * 8 * c.bytes);
    }
    FontSet fonts;
    // Each call has one unsupported argument, in turn the width, the height and the bits per
    // pixel, and gets no cache.
    EXPECT_FALSE(BuildGlyphCache(fonts, 5, 8, 8));
    EXPECT_FALSE(BuildGlyphCache(fonts, 8, 10, 8));
    EXPECT_FALSE(BuildGlyphCache(fonts, 8, 8, 3));
}

TEST(GlyphCache, ExpansionOfOneRow) {
    FontSet fonts;
    const std::span<const uint8_t> f = FindFontResource(207);
    auto cache = BuildGlyphCache(fonts, 8, 8, 2);
    const uint8_t row = f['A' * 8 + 2];
    uint16_t expected = 0;
    // Each font bit widens to two equal mask bits, leftmost pixel highest: a row of 0x81 would
    // become 0xC003.
    for (int px = 0; px < 8; ++px)
        if (row & (0x80 >> px)) expected |= uint16_t(3u << (14 - 2 * px));
    // Row 2 at 2 bytes a row; the first byte holds the left four pixels.
    const uint8_t* g = cache->Glyph('A') + 2 * 2;
    EXPECT_EQ(uint16_t(g[0] << 8 | g[1]), expected);
}

TEST(GlyphCache, SixPixelRowsAtTwoBitsEndInFourZeroBits) {
    FontSet fonts;
    auto cache = BuildGlyphCache(fonts, 6, 8, 2);
    // Rows are 2 bytes here, so the odd indexes are the second bytes, where only the upper four
    // bits carry pixels.
    for (size_t i = 1; i < cache->Masks.size(); i += 2)
        ASSERT_EQ(cache->Masks[i] & 0x0F, 0) << i;
    const uint8_t* block = cache->Glyph(0xDB);
    EXPECT_EQ(block[0], 0xFF);
    EXPECT_EQ(block[1], 0xF0);
}

TEST(GlyphCache, NinthRowJoinsOnlyBlockAndBoxCharacters) {
    FontSet fonts;
    // The font has 8 rows, so the ninth must be made up: a copy of row 7 for joining characters,
    // blank for letters.
    auto cache = BuildGlyphCache(fonts, 8, 9, 8);
    const uint8_t* block = cache->Glyph(0xDB);
    for (int r = 0; r < 9; ++r)
        for (int b = 0; b < 8; ++b)
            ASSERT_EQ(block[r * 8 + b], 0xFF) << r;
    const uint8_t* a = cache->Glyph(0x41);
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(a[8 * 8 + b], 0);
    const uint8_t* line = cache->Glyph(0xB3);
    EXPECT_TRUE(std::equal(line + 7 * 8, line + 8 * 8, line + 8 * 8));
}

TEST(GlyphCache, EighteenRowsDoubleEveryRowIncludingTheNinth) {
    FontSet fonts;
    auto nine = BuildGlyphCache(fonts, 8, 9, 4);
    auto eighteen = BuildGlyphCache(fonts, 8, 18, 4);
    // The letter has a blank ninth row and the other two a filled one, so both kinds are doubled.
    for (int ch : {0x41, 0xB3, 0xDB}) {
        for (int r = 0; r < 9; ++r) {
            const uint8_t* src = nine->Glyph(uint8_t(ch)) + r * 4;
            // Source row r must appear at rows 2r and 2r + 1, so the ninth, r = 8, fills rows 16
            // and 17.
            const uint8_t* a = eighteen->Glyph(uint8_t(ch)) + 2 * r * 4;
            EXPECT_TRUE(std::equal(src, src + 4, a)) << ch << " row " << r;
            EXPECT_TRUE(std::equal(src, src + 4, a + 4)) << ch << " row " << r;
        }
    }
}

} // namespace
} // namespace vemlo::test
