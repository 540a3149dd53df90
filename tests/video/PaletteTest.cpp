// Colour numbers to host pixel values: the defaults per depth, the grey-level
// variants, stored entries, the host colours and the palette-command rule.
#include "video/PaletteSettings.h"
#include "video/VideoFixture.h"

namespace vemlo::test {
namespace {

// Follows a colour number through State.Palette.Map to a pixel value on the surface, and from
// there through ColourTable or HostColour to RGB. Stored settings reach the map when the palette
// is loaded or reloaded, and a changed map shows on the surface only after drawing, so the order
// of writing, loading and rendering matters.
TEST(Palette, AttributeOneEhOnAnEightBitSurface) {
    VideoFixture f;
    // A full block shows only the foreground, Eh, and the space in the next cell only the
    // background, 1; that cell starts at x = 8.
    f.GuestWrite(0, 0xDB);
    f.GuestWrite(1, 0x1E);
    f.GuestWrite(2, ' ');
    f.GuestWrite(3, 0x1E);
    f.Render();
    const DisplaySurface& s = f.Screen.Surface;
    EXPECT_EQ(s.ColourTable[f.Pixel(0, 0)], 0xFFFF00u);
    EXPECT_EQ(s.ColourTable[f.Pixel(8, 0)], 0x000080u);
}

TEST(Palette, GreyVariantsOnATwoBitSurface) {
    struct Case {
        int stored; // "Colour" / "00"
        uint16_t colour0, colour7;
    };
    // Two bits allow pixel values 0 to 3. Stored 5 gives the same pair as 0, and 3 the same as 1.
    for (const Case c : {Case{0, 3, 0}, Case{1, 0, 3}, Case{5, 3, 0}, Case{3, 0, 3}}) {
        VideoFixture f(640, 400, 2, nullptr);
        f.Settings.WriteInt("Colour", "00", c.stored);
        // The fixture exists before the setting is written, so the map must be loaded again.
        LoadPalette(f.State);
        EXPECT_EQ(f.State.Palette.Map[0], c.colour0) << c.stored;
        EXPECT_EQ(f.State.Palette.Map[7], c.colour7) << c.stored;
    }
    VideoFixture four(640, 400, 4);
    EXPECT_EQ(four.State.Palette.Map, GREY_VARIANTS_4[0]);
}

TEST(Palette, StoredEntryRecoloursTextAndGraphics) {
    auto redIsGreen = [](SettingsStore& s) { s.WriteInt("Pallette_8", "4", 2); };
    VideoFixture f(640, 400, 8, redIsGreen);
    EXPECT_EQ(f.State.Palette.Map[4], 2);
    f.GuestWrite(0, 0xDB);
    f.GuestWrite(1, 0x04);
    f.Render();
    EXPECT_EQ(f.Screen.Surface.ColourTable[f.Pixel(0, 0)], 0x008000u);
    f.Int10(0x0004);
    f.Int10(0x0B00, 0x0100); // palette 0: 2, 4, 6
    f.Render();
    f.GuestWrite(0, 0x80); // first pixel value 2 = colour 4
    f.Render();
    EXPECT_EQ(f.Screen.Surface.ColourTable[f.Pixel(0, 0)], 0x008000u);
}

TEST(Palette, ReloadReadsStoredValuesWithTheCurrentAsDefault) {
    VideoFixture f;
    // Entry 3 changes only in memory and entry 5 only in the store: the reload must keep the first
    // and take the second.
    f.State.Palette.Map[3] = 9;
    f.Settings.WriteInt("Pallette_8", "5", 1);
    ReloadPalette(f.State);
    EXPECT_EQ(f.State.Palette.Map[3], 9);
    EXPECT_EQ(f.State.Palette.Map[5], 1);
}

TEST(Palette, HostColours) {
    PaletteState p;
    p.Depth = 8;
    EXPECT_EQ(HostColour(p, 7), 0xA0A0A4u);
    EXPECT_EQ(HostColour(p, 200), 0u) << "outside the table";
    p.Depth = 2;
    EXPECT_EQ(HostColour(p, 1), Grey(0x7F));
    // The flag changes the grey for the same depth and pixel value, and stays set for the depth 4
    // check below.
    p.CorrectPalletteBug = true;
    EXPECT_EQ(HostColour(p, 1), Grey(1));
    p.Depth = 4;
    EXPECT_EQ(HostColour(p, 15), Grey(0xFF));
}

TEST(Palette, CanEditPaletteRules) {
    VideoFixture f(640, 400, 2,
                   [](SettingsStore& s) { s.WriteInt("Display", "UseDirectLores", 1); });
    // The direct low-resolution setting alone does not refuse editing; it takes a graphics mode
    // such as 5 as well.
    EXPECT_TRUE(CanEditPalette(f.State).Allowed) << "mode 3 opens the text page";
    f.Int10(0x0005);
    const PaletteEditCheck refused = CanEditPalette(f.State);
    EXPECT_FALSE(refused.Allowed);
    EXPECT_EQ(refused.Message,
              "The pallette cannot be changed while using Lo-res write-through mode!");
    // Mode 5 and the setting still hold, so the different message shows that screen ownership is
    // checked first.
    f.State.Adapter.AdapterOwnsScreen = false;
    EXPECT_EQ(CanEditPalette(f.State).Message,
              "The pallette for this display mode cannot be changed!");
}

TEST(Palette, WriteServiceMasksToTheDepthAndRedraws) {
    VideoFixture f(640, 400, 2);
    // Draws with the old map first, so the pixel checked at the end can change only through the
    // service call.
    f.Render();
    f.Cpu.AX = 0x0000;
    // At depth 2 only the low two bits count: 0xFE & 3 = 2.
    f.Cpu.BX = 0x00FE;
    WritePaletteEntryService(f.State, f.Cpu);
    EXPECT_EQ(f.State.Palette.Map[0], 2);
    EXPECT_EQ(f.Pixel(0, 0), 2) << "the forced tick redrew the screen";
}

} // namespace
} // namespace vemlo::test
