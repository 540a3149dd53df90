// The host graphics service on a real display surface: taking the screen
// from the adapter and giving it back, the display tick, clipping, the pen
// and image rules, rectangles, scrolling, the info record, and text in the
// three record fonts as golden pictures.
#include "video/GoldenPicture.h"
#include "video/HostGraphicsService.h"
#include "video/Palette.h"
#include "video/PaletteSettings.h"
#include "video/VideoFixture.h"

#include <cstring>

namespace vemlo::test {
namespace {

constexpr uint16_t GUEST_SEGMENT = 0x2000;

struct RecordingWindow : DisplayWindowOps {
    std::vector<Rect> Copied; // surface rectangles
    void RequestRepaint(const Rect&) override {}
    void CopySurface(const Rect& surface, const Rect&) override { Copied.push_back(surface); }
    void FillWindow(const Rect&, Rgb) override {}
};

void AdapterTick(void* context, int force) {
    DisplayTick(*static_cast<Video*>(context), force != 0);
}

// The video fixture with the service bound to its display as the machine
// binds it: a refresh callback slot holding the adapter's tick, and a record
// of the keyboard switches.
struct HostGraphicsFixture : VideoFixture {
    explicit HostGraphicsFixture(int depth = 8) : VideoFixture(640, 400, depth) {
        InitCpu(Cpu, Memory.data(), 640);
        SetSegment(Cpu, SEG_ES, GUEST_SEGMENT);
        Service.Links.SetRefreshCallback = [this](RefreshCallback callback) {
            const RefreshCallback previous = Refresh;
            Refresh = callback;
            return previous;
        };
        Service.Links.UseGraphicsKeys = [this](bool on) { GraphicsKeys.push_back(on); };
        Service.Init(Screen);
        Screen.Window = &Window;
    }

    CpuState& Int5F(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0, uint16_t di = 0,
                    uint16_t bp = 0) {
        Cpu.AX = ax, Cpu.CX = cx, Cpu.DX = dx, Cpu.SI = si, Cpu.DI = di, Cpu.BP = bp;
        Service.Service(Cpu);
        return Cpu;
    }
    void Tick() { Refresh.Run(Refresh.Context, 0); }
    bool Black(int x, int y) const { return Pixel(x, y) == Service.Graphics.Black; }
    uint8_t* Guest(uint16_t offset) { return Memory.data() + GUEST_SEGMENT * 16 + offset; }
    std::vector<uint8_t> Screenful() const {
        const DisplaySurface& s = Screen.Surface;
        return {s.Bits.begin(), s.Bits.begin() + 200 * s.Stride};
    }

    RecordingWindow Window;
    HostGraphicsService Service{State};
    RefreshCallback Refresh{AdapterTick, &State};
    std::vector<bool> GraphicsKeys;
};

TEST(HostGraphicsMode, EnteringTakesTheScreenAndAnAdapterModeSetGivesItBack) {
    HostGraphicsFixture f;
    const RefreshCallback adapterTick = f.Refresh;
    f.Int5F(0x0006);
    EXPECT_FALSE(f.State.Adapter.AdapterOwnsScreen);
    EXPECT_NE(f.Refresh, adapterTick);
    EXPECT_EQ(f.GraphicsKeys, std::vector<bool>{true});
    EXPECT_EQ(f.Screen.Mouse.Installed.load(), DisplayMouse::CLICK_TO_KEY);
    // Zoom index 7: the 640 x 200 screen fills the 640 x 400 window.
    EXPECT_EQ(f.Screen.Layout.ContentHeight, 200);
    EXPECT_EQ(f.Screen.Layout.DisplayRect, (Rect{0, 0, 640, 400}));
    EXPECT_FALSE(f.Black(320, 100)); // the screen is white
    EXPECT_EQ(CanEditPalette(f.State).Message, PALETTE_REFUSED_HOST_MODE);

    f.Int10(0x0003);
    EXPECT_TRUE(f.State.Adapter.AdapterOwnsScreen);
    EXPECT_EQ(f.Refresh, adapterTick);
    EXPECT_EQ(f.GraphicsKeys, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.Screen.Mouse.Installed.load(), DisplayMouse::NORMAL);
    EXPECT_EQ(f.Service.Graphics.State.Mode, 3);
}

TEST(HostGraphicsMode, PreviousModeAndModeSwitches) {
    HostGraphicsFixture f;
    const RefreshCallback adapterTick = f.Refresh;
    f.Int5F(0x0006);
    f.Int5F(0x0003);
    EXPECT_TRUE(f.State.Adapter.AdapterOwnsScreen);
    f.Int5F(0x00FF); // the mode before 3 was 6
    EXPECT_EQ(f.Service.Graphics.State.Mode, 6);
    EXPECT_FALSE(f.State.Adapter.AdapterOwnsScreen);
    // From one graphics mode to the other the adapter's tick stays remembered.
    f.Int5F(0x0800, 600, 190);
    f.Int5F(0x0501, 639, 199); // black in the corner that mode 20h does not have
    f.Int5F(0x0020);
    EXPECT_EQ(f.Service.Graphics.State.ScreenWidth, 240);
    EXPECT_EQ(f.Service.Graphics.State.ClipMaxY, 127);
    EXPECT_FALSE(f.Black(620, 195)); // cleared with the rest of what the window shows
    f.Int5F(0x0700, 300, 150);       // outside the 240 x 128 screen: not drawn
    EXPECT_FALSE(f.Black(300, 150));
    f.Int5F(0x0002);
    EXPECT_EQ(f.Refresh, adapterTick);
    EXPECT_TRUE(f.State.Adapter.AdapterOwnsScreen);
    EXPECT_EQ(f.GraphicsKeys, (std::vector<bool>{true, false, true, true, false}));

    // Straight from the adapter's black text screen into 240 x 128: nothing
    // of the adapter's picture stays beside the small screen.
    HostGraphicsFixture small;
    small.Int5F(0x0020);
    EXPECT_FALSE(small.Black(100, 100));
    EXPECT_FALSE(small.Black(620, 195));
}

TEST(HostGraphicsDrawing, DiagonalReachesTheWindowAtTheNextDisplayTick) {
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    f.Tick();
    f.Window.Copied.clear();
    f.Int5F(0x0901);
    f.Int5F(0x0800, 0, 0);
    f.Int5F(0x0600, 639, 199);
    EXPECT_TRUE(f.Window.Copied.empty());
    f.Tick();
    ASSERT_EQ(f.Window.Copied.size(), 1u);
    EXPECT_EQ(f.Window.Copied[0], (Rect{0, 0, 640, 200}));
    f.Tick();
    EXPECT_EQ(f.Window.Copied.size(), 1u); // nothing new
    // One black pixel in each column, from corner to corner.
    for (int x = 0; x < 640; ++x) {
        int black = 0;
        for (int y = 0; y < 200; ++y)
            black += f.Black(x, y);
        ASSERT_EQ(black, 1) << "column " << x;
    }
    EXPECT_TRUE(f.Black(0, 0));
    EXPECT_TRUE(f.Black(639, 199));
    EXPECT_EQ(f.Service.Graphics.State.CurrentX, 639);
}

TEST(HostGraphicsDrawing, ClippingOfPointsAndLines) {
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    f.Int5F(0x0700, 5, 5);
    EXPECT_EQ(f.Int5F(0x0C00, 5, 5).AX, 1);
    f.Int5F(0x0400, 10, 10, 20, 20);
    EXPECT_EQ(f.Int5F(0x0C00, 5, 5).AX, 0); // black, but outside the clip rectangle
    f.Int5F(0x0700, 30, 30);
    EXPECT_FALSE(f.Black(30, 30));
    // A line beyond one edge at both ends is dropped; one that crosses is
    // held to the rectangle, and the position follows the held end.
    f.Int5F(0x0800, 0, 0);
    f.Int5F(0x0600, 5, 100);
    EXPECT_FALSE(f.Black(10, 15));
    f.Int5F(0x0800, 15, 0);
    f.Int5F(0x0600, 15, 100);
    EXPECT_TRUE(f.Black(15, 10) && f.Black(15, 20));
    EXPECT_FALSE(f.Black(15, 21));
    EXPECT_EQ(f.Service.Graphics.State.CurrentY, 20);
    // The origin moves user coordinates; the clip rectangle becomes the screen.
    f.Int5F(0x0300, 100, 50);
    f.Int5F(0x0700, 100, 50);
    EXPECT_TRUE(f.Black(0, 0));
    EXPECT_EQ(f.Int5F(0x0C00, 739, 249).AX, 0);
}

TEST(HostGraphicsDrawing, PenRulesAndLineTypes) {
    struct Case {
        uint8_t rule, colour;
        bool onWhite, onBlack; // the pixel's colour afterwards
    };
    const Case cases[] = {
        {8, 1, true, true},  {0, 0, false, false}, {1, 1, true, true},  {1, 0, false, true},
        {2, 1, false, true}, {2, 0, false, false}, {3, 1, false, true}, {3, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << int(c.rule) << " colour " << int(c.colour));
        HostGraphicsFixture f;
        f.Int5F(0x0006);
        f.Int5F(0x0800, 0, 10);
        f.Int5F(0x0600, 639, 10); // black row 10 under the left half only
        f.Int5F(0x0900);
        f.Int5F(0x0800, 320, 10);
        f.Int5F(0x0600, 639, 10);
        f.Int5F(uint16_t(0x0900 | c.colour));
        f.Int5F(uint16_t(0x0A00 | c.rule));
        f.Int5F(0x0800, 0, 10);
        f.Int5F(0x0600, 639, 10);
        EXPECT_EQ(f.Black(400, 10), c.onWhite);
        EXPECT_EQ(f.Black(100, 10), c.onBlack);
    }
    // A dashed line takes the type's bits from the highest; gaps are white.
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    f.Int5F(0x0B00, 0xF0F0);
    f.Int5F(0x0800, 0, 0);
    f.Int5F(0x0600, 15, 0);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(f.Black(x, 0), (x / 4) % 2 == 0) << x;
    f.Int5F(0x0B00, 0x0000); // no line at all
    f.Int5F(0x0800, 0, 5);
    f.Int5F(0x0600, 15, 5);
    EXPECT_FALSE(f.Black(0, 5));
}

TEST(HostGraphicsDrawing, Rectangles) {
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    f.Int5F(0x0A03); // exclusive-or: every outline pixel is drawn once
    f.Int5F(0x0900);
    f.Int5F(0x0800, 10, 10);
    f.Int5F(0x0500, 20, 15);
    EXPECT_TRUE(f.Black(10, 10) && f.Black(20, 15) && f.Black(20, 10) && f.Black(10, 15));
    EXPECT_FALSE(f.Black(15, 12));
    f.Int5F(0x0501, 20, 15); // solid with rule 3 inverts, edges included
    EXPECT_FALSE(f.Black(10, 10) || f.Black(20, 15));
    EXPECT_TRUE(f.Black(15, 12));
    EXPECT_FALSE(f.Black(21, 15));
    // The pattern is aligned to the screen: rows by y, bit 7 leftmost.
    const uint8_t pattern[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    std::memcpy(f.Guest(0x100), pattern, 8);
    f.Int5F(0x0100, 0, 0, 0, 0x100);
    f.Int5F(0x0800, 100, 100);
    f.Int5F(0x0502, 115, 115);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(f.Black(100 + i, 100 + i)) << i;
        EXPECT_FALSE(f.Black(101 + i % 15, 100 + i)) << i;
    }
}

TEST(HostGraphicsImages, GetAndPutWithTheImageRules) {
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    f.Int5F(0x0800, 0, 0);
    f.Int5F(0x0501, 3, 1); // black 4 x 2 block at the top-left
    f.Int5F(0x0D00, 0, 0, 9, 0x200, 1);
    const uint8_t got[] = {1, 0, 1, 0, 10, 0, 2, 0, 0xF0, 0x00, 0xF0, 0x00};
    EXPECT_EQ(std::memcmp(f.Guest(0x200), got, sizeof got), 0);
    // Outside the clip rectangle: the header alone, 0 x 0.
    f.Int5F(0x0D00, 700, 300, 800, 0x300, 400);
    EXPECT_EQ(f.Guest(0x300)[4] | f.Guest(0x300)[6], 0);

    // The image's left four pixels are 1-bits, the rest 0-bits; it goes on white.
    struct Case {
        uint8_t rule, colour;
        bool blackLeft, blackRight;
    };
    const Case cases[] = {{0, 1, true, false},  {4, 1, false, true},  {8, 1, true, false},
                          {8, 0, false, true},  {12, 0, false, true}, {1, 1, true, false},
                          {2, 1, false, false}, {3, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << int(c.rule) << " colour " << int(c.colour));
        f.Int5F(0x0006); // a white screen and the defaults again
        f.Int5F(uint16_t(0x0900 | c.colour));
        f.Int5F(uint16_t(0x0E00 | c.rule), 50, 50, 0, 0x200); // the 10 x 2 image
        EXPECT_EQ(f.Black(50, 50), c.blackLeft);
        EXPECT_EQ(f.Black(55, 51), c.blackRight);
        EXPECT_FALSE(f.Black(60, 50)); // beyond its width
    }

    // An image 0 pixels wide (or high) changes nothing.
    f.Int5F(0x0014);
    const auto before = f.Screenful();
    const uint8_t empty[] = {1, 0, 1, 0, 0, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(f.Guest(0x400), empty, sizeof empty);
    f.Int5F(0x0E00, 0, 0, 0, 0x400);
    f.Int5F(0x0E04, 0, 0, 0, 0x400);
    EXPECT_EQ(f.Screenful(), before);
}

TEST(HostGraphicsDrawing, ScrollFillsTheUncoveredStrip) {
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    f.Int5F(0x0700, 15, 5); // one black pixel in the rectangle (10,0)-(19,9)
    f.Int5F(0x0800, 19, 9);
    f.Int5F(0x1200, 10, 0, 1, 3); // left by 3, white strip
    EXPECT_TRUE(f.Black(12, 5));
    EXPECT_FALSE(f.Black(15, 5));
    f.Int5F(0x1203, 10, 0, 1, 2); // down by 2, black strip at the top
    EXPECT_TRUE(f.Black(12, 7) && f.Black(10, 0) && f.Black(19, 1));
    EXPECT_FALSE(f.Black(12, 5) || f.Black(10, 2) || f.Black(20, 0));
    f.Int5F(0x1202, 10, 0, 0, 500); // further than the rectangle: all strip
    EXPECT_FALSE(f.Black(12, 7) || f.Black(10, 0));
}

TEST(HostGraphicsInfo, FindFontSelectFontAndTheInfoRecord) {
    HostGraphicsFixture f;
    f.Int5F(0x0006);
    const struct {
        uint16_t widthHeight, code;
    } fonts[] = {{0x0A0B, 8}, {0x0808, 1}, {0x100C, 64}, {0x0909, 0}, {0x0B0A, 0}};
    for (const auto& font : fonts) {
        f.Cpu.DX = 0x1234;
        EXPECT_EQ(f.Int5F(0x1000, font.widthHeight, 0x1234).AX, font.code);
        EXPECT_EQ(f.Cpu.DX, 0);
    }
    f.Int5F(0x1100, 0, 0, 0, 64);
    f.Int5F(0x1100, 0, 0, 0, 7); // no such font: ignored
    f.Int5F(0x0200, 0, 0, 0, 0x500);
    const uint8_t* info = f.Guest(0x500);
    EXPECT_EQ(info[0], 6);
    EXPECT_EQ(info[2] | info[3] << 8, 640);
    EXPECT_EQ(info[10] | info[11] << 8, 0xFFFF);
    EXPECT_EQ(info[12], 8);
    EXPECT_EQ(info[22] | info[23] << 8, 199);
    EXPECT_EQ(info[36] | info[37] << 8, 64);
    EXPECT_EQ(info[40], 12);
    EXPECT_EQ(info[42], 16);

    // Set info with another mode enters it first, then takes every field.
    uint8_t* record = f.Guest(0x500);
    record[0] = 0x20;
    record[14] = 0;    // colour white
    record[28] = 0x55; // pattern row 0
    record[36] = 8;    // the 10 x 11 font, which mode 20h does not take
    f.Int5F(0x1300, 0, 0, 0, 0x500);
    const HostGraphicsState& s = f.Service.Graphics.State;
    EXPECT_EQ(s.Mode, 0x20);
    EXPECT_EQ(s.PreviousMode, 6);
    EXPECT_EQ(s.Colour, 0);
    EXPECT_EQ(s.FillPattern[0], 0x55);
    EXPECT_EQ(s.ScreenWidth, 640); // as the record says
    EXPECT_EQ(s.FontCode, 1);      // as entering the mode left it
}

// Text in each font: horizontal and vertical, over a black bar to show the
// replace rules, at depth 8.
TEST(HostGraphicsText, EachFontAsAGoldenPicture) {
    for (uint16_t font : {1, 8, 64}) {
        HostGraphicsFixture f;
        f.Int5F(0x0006);
        f.Int5F(0x1100, 0, 0, 0, font);
        const char* lines[] = {"The quick brown fox jumps over the lazy dog",
                               "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                               "\x80\x81\x82\xB0\xB1\xB2\xC9\xCD\xBB\xE0\xE1\xE2\xFB\xFC\xFD"};
        for (int i = 0; i < 3; ++i) {
            std::strcpy(reinterpret_cast<char*>(f.Guest(0x600)), lines[i]);
            f.Int5F(0x0F00, 4, uint16_t(4 + i * 16), 0, 0x600);
        }
        f.Int5F(0x0800, 0, 60);
        f.Int5F(0x0501, 639, 90);
        std::strcpy(reinterpret_cast<char*>(f.Guest(0x600)), "White on black, rule 8 colour 0");
        f.Int5F(0x0900);
        f.Int5F(0x0F00, 4, 68, 0, 0x600);
        f.Int5F(0x0901);
        f.Int5F(0x0A03);
        std::strcpy(reinterpret_cast<char*>(f.Guest(0x600)), "Vertical");
        f.Int5F(0x0F01, 600, 96, 0, 0x600);
        CheckGoldenSurface(f.Screen.Surface, "hostgraphics-font" + std::to_string(font) + "-d8");
    }
}

TEST(HostGraphicsText, WhiteAndBlackAreTheNearestColoursAtEachDepth) {
    for (int depth : {2, 4, 8}) {
        HostGraphicsFixture f(depth);
        f.Int5F(0x0006);
        f.Int5F(0x0700, 1, 1);
        EXPECT_EQ(f.Screen.Surface.ColourTable[f.Pixel(1, 1)], 0x000000u) << depth;
        EXPECT_EQ(f.Screen.Surface.ColourTable[f.Pixel(2, 1)], 0xFFFFFFu) << depth;
    }
}

} // namespace
} // namespace vemlo::test
