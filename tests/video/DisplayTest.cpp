// Fitting the emulated screen into the window: layout and borders, the zoom
// states, the view that follows the cursor, and how surface updates reach
// the window.
#include "video/VideoFixture.h"

namespace vemlo::test {
namespace {

// Stands in for the real window and only records each request. CopySurface appends to both lists,
// so CopiesFrom[i] and CopiesTo[i] belong to the same copy. The colour of a fill is dropped, so
// tests can check where a fill went but not what it looked like.
struct RecordingWindow : DisplayWindowOps {
    std::vector<Rect> Repaints, CopiesTo, CopiesFrom, Fills;
    void RequestRepaint(const Rect& w) override { Repaints.push_back(w); }
    void CopySurface(const Rect& s, const Rect& w) override {
        CopiesFrom.push_back(s);
        CopiesTo.push_back(w);
    }
    void FillWindow(const Rect& w, Rgb) override { Fills.push_back(w); }
    void Clear() { Repaints.clear(), CopiesTo.clear(), CopiesFrom.clear(), Fills.clear(); }
};

// A fixture whose display has a window.
struct WindowedVideo {
    // Screen and State are given pointers to Window, Settings and Memory, so those three are
    // declared first and destroyed last.
    RecordingWindow Window;
    std::vector<uint8_t> Memory = std::vector<uint8_t>(GUEST_MEMORY_SIZE);
    SettingsStore Settings{std::make_unique<MemorySettingsBackend>()};
    Video State;
    Display Screen;
    CpuState Cpu;
    // prepare runs before the display and the video state are set up, so the settings it writes
    // are there when those are read. It is a plain function pointer, so a lambda passed here
    // cannot capture.
    WindowedVideo(int w, int h, void (*prepare)(SettingsStore&) = nullptr) {
        if (prepare) prepare(Settings);
        State.Settings = &Settings;
        EXPECT_TRUE(ConfigureDisplay(Screen, State, w, h, 8, &Window));
        EXPECT_TRUE(InitVideo(State, Memory.data()));
    }
    // Loads all four registers on each call, so nothing is left over from an earlier one. The
    // function number is in AH: ax = 0x0004 sets mode 4.
    void Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Cpu.AX = ax, Cpu.BX = bx, Cpu.CX = cx, Cpu.DX = dx;
        VideoService(State, Cpu);
    }
};

TEST(Layout, EightHundredBySixHundredInModeThree) {
    WindowedVideo v(800, 600);
    const DisplayLayout& l = v.Screen.Layout;
    // 25 rows of 8 lines make 200, which goes three times into 600; the 640 columns leave 160
    // pixels, 80 on each side.
    EXPECT_EQ(v.State.Render.CellHeight, 8);
    EXPECT_EQ(l.ContentWidth, 640);
    EXPECT_EQ(l.ContentHeight, 200);
    EXPECT_EQ(l.DisplayRect, (Rect{80, 0, 720, 600}));
    EXPECT_EQ(l.Borders[BORDER_LEFT], (Rect{0, 0, 80, 600}));
    EXPECT_EQ(l.Borders[BORDER_RIGHT], (Rect{720, 0, 800, 600}));
    EXPECT_TRUE(l.Borders[BORDER_TOP].Empty());
    // Across, only the border is added (0 + 80 = 80); down, each line counts three times (100 * 3
    // = 300, 108 * 3 = 324).
    EXPECT_EQ(MapToWindow(v.Screen, {0, 100, 8, 108}), (Rect{80, 300, 88, 324}));
    EXPECT_EQ(MapToSurface(v.Screen, {80, 300, 88, 324}), (Rect{0, 100, 8, 108}));
    // The mouse driver's position: through the borders and the tripled rows.
    const struct {
        int wx, wy, gx, gy;
    } points[] = {{80, 0, 0, 0}, {719, 599, 639, 199}, {400, 302, 320, 100}, {0, 0, -80, 0}};
    for (const auto& p : points) {
        int gx = -1, gy = -1;
        WindowToGuest(v.Screen, p.wx, p.wy, gx, gy);
        EXPECT_EQ(gx, p.gx) << p.wx;
        EXPECT_EQ(gy, p.gy) << p.wy;
    }
}

TEST(Layout, TextScreenAndBordersByClientSize) {
    struct Case {
        int w, h;
        Rect display; // left and right, top and bottom borders fill the rest
    };
    // The remainder is split between top and bottom, an odd line going below: 75 gives 37 above
    // and 38 below, so the screen ends at 262.
    const Case cases[] = {
        {640, 400, {0, 0, 640, 400}},  // 640x400 screen, no border
        {640, 480, {0, 15, 640, 465}}, // 640x450: 480 mod 450 = 30
        {640, 300, {0, 37, 640, 262}}, // 640x225: 300 mod 225 = 75
        {800, 600, {80, 0, 720, 600}}, // 640x200 three times
    };
    for (const Case& c : cases) {
        WindowedVideo v(c.w, c.h);
        const DisplayLayout& l = v.Screen.Layout;
        EXPECT_EQ(l.DisplayRect, c.display) << c.w << "x" << c.h;
        // With no room above, the expected border is the default Rect, not a zero-height one that
        // keeps its left and right edges.
        EXPECT_EQ(l.Borders[BORDER_TOP],
                  (Rect{c.display.Left, 0, c.display.Right, c.display.Top}.Empty()
                       ? Rect{}
                       : Rect{c.display.Left, 0, c.display.Right, c.display.Top}))
            << c.w << "x" << c.h;
        EXPECT_EQ(l.Borders[BORDER_LEFT].Width(), c.display.Left) << c.w << "x" << c.h;
    }
}

TEST(Layout, FitWithoutIntegerScalingCentres) {
    WindowedVideo v(640, 400);
    // The content size is set by hand to test the fitting alone. Centred at its own size it starts
    // at (640 - 320) / 2 = 160 and (400 - 200) / 2 = 100; with the fourth argument false it fills
    // the window.
    v.Screen.Layout.ContentWidth = 320;
    v.Screen.Layout.ContentHeight = 200;
    LayoutDisplay(v.Screen, 320, 200, true, false);
    EXPECT_EQ(v.Screen.Layout.DisplayRect, (Rect{160, 100, 480, 300}));
    LayoutDisplay(v.Screen, 320, 200, false, false);
    EXPECT_EQ(v.Screen.Layout.DisplayRect, (Rect{0, 0, 640, 400}));
}

TEST(Zoom, ModeFourAlternatesAndIsStored) {
    WindowedVideo v(640, 400);
    v.Int10(0x0004);
    EXPECT_EQ(v.Screen.Layout.DisplayRect, (Rect{0, 0, 640, 400}));
    CycleZoom(v.Screen);
    // The zoom state is stored under the mode's two-digit number. The default of -1 is no valid
    // state, so a value that was never written fails the check.
    EXPECT_EQ(v.Settings.ReadInt("Zoom", "04", -1), 1);
    CycleZoom(v.Screen);
    EXPECT_EQ(v.Settings.ReadInt("Zoom", "04", -1), 0);
}

TEST(Zoom, ModeFourWithoutStretchIsCentredThenStretched) {
    WindowedVideo v(800, 600);
    v.State.Render.StretchLores = false;
    v.Int10(0x0004);
    ApplyZoom(v.Screen, false);
    EXPECT_EQ(v.Screen.Layout.DisplayRect, (Rect{240, 200, 560, 400}));
    CycleZoom(v.Screen);
    // Stretching fills the client area without keeping proportions: 2.5 times across, 3 times
    // down.
    EXPECT_EQ(v.Screen.Layout.DisplayRect, (Rect{0, 0, 800, 600}));
}

TEST(Zoom, TextStatesForANarrowWindow) {
    WindowedVideo v(500, 300);
    EXPECT_EQ(v.State.Render.CellWidth, 6) << "500 / 80 = 6";
    CycleZoom(v.Screen); // state 1 needs a client of at most 320: skips to 2
    EXPECT_EQ(v.Settings.ReadInt("Zoom", "03", -1), 2);
    EXPECT_EQ(v.State.Render.CellWidth, 8);
    // 80 cells of 8 pixels need 640, more than the window has, so the view shows 500 of them and
    // the rest is reached by moving it.
    EXPECT_EQ(v.Screen.Layout.ViewWidth, 500);
    EXPECT_EQ(v.Screen.Layout.ContentWidth, 640);
    CycleZoom(v.Screen); // state 3: stretched 8x8 cells
    EXPECT_EQ(v.Settings.ReadInt("Zoom", "03", -1), 3);
    EXPECT_EQ(v.State.Render.CellHeight, 8);
    EXPECT_EQ(v.Screen.Layout.DisplayRect, (Rect{0, 0, 500, 300}));
    CycleZoom(v.Screen);
    EXPECT_EQ(v.Settings.ReadInt("Zoom", "03", -1), 0);
    EXPECT_EQ(v.State.Render.CellWidth, 6);
    EXPECT_EQ(v.State.Render.CellHeight, 9);
}

TEST(Zoom, ModeSixAtFullWidthSkipsStateZeroWithoutRecursing) {
    WindowedVideo v(640, 400);
    v.Int10(0x0006);
    // Setting the mode is enough to leave state 0; no CycleZoom call has been made yet.
    EXPECT_EQ(v.Screen.Options.Zoom[6], 1);
    CycleZoom(v.Screen);
    EXPECT_EQ(v.Screen.Options.Zoom[6], 2);
    CycleZoom(v.Screen);
    EXPECT_EQ(v.Screen.Options.Zoom[6], 1) << "wraps to 0, which skips to 1";
}

TEST(FollowCursor, ViewMovesInCellStepsPastColumnSixtyOne) {
    WindowedVideo v(500, 300, [](SettingsStore& s) { s.WriteInt("Zoom", "03", 2); });
    v.Int10(0x0003);
    ASSERT_EQ(v.Screen.Layout.ViewWidth, 500);
    // Column 61 ends at pixel 62 * 8 = 496, still inside the 500 wide view; column 62 ends at 504
    // and is the first to move it.
    for (int column : {10, 61}) {
        v.Screen.DrawCursor({column * 8, 0, column * 8 + 8, 2});
        EXPECT_EQ(v.Screen.Layout.ViewX, 0) << column;
    }
    v.Window.Clear();
    v.Screen.DrawCursor({62 * 8, 0, 63 * 8, 2});
    EXPECT_EQ(v.Screen.Layout.ViewX, 64);
    EXPECT_EQ(v.Screen.Layout.ViewX % 8, 0);
    EXPECT_FALSE(v.Window.Repaints.empty()) << "a moved view repaints";
    v.Screen.DrawCursor({79 * 8, 0, 80 * 8, 2});
    // The last position is 640 - 500 = 140, which is not a multiple of the 8 pixel cell.
    EXPECT_EQ(v.Screen.Layout.ViewX, 140) << "stops at the last position";
    v.Screen.DrawCursor({0, 0, 8, 2});
    EXPECT_EQ(v.Screen.Layout.ViewX, 0);
}

TEST(Updates, DirectUpdateCopiesAndRepaintOtherwise) {
    WindowedVideo direct(640, 400);
    DisplayTick(direct.State, false); // the first full redraw
    direct.Window.Clear();
    direct.Memory[0xB8000] = 'A';
    // The byte was written straight into the memory vector, so the change has to be reported by
    // hand before the tick.
    MarkVideoDirty(direct.State, direct.Memory.data() + 0xB8000, 1);
    DisplayTick(direct.State, false);
    ASSERT_EQ(direct.Window.CopiesTo.size(), 1u);
    // One cell, 400 / 25 = 16 lines high, at a scale of one to one.
    EXPECT_EQ(direct.Window.CopiesTo[0], (Rect{0, 0, 8, 16}));
    EXPECT_TRUE(direct.Window.Repaints.empty());

    WindowedVideo repaint(640, 400,
                          [](SettingsStore& s) { s.WriteInt("Display", "UseDirectUpdate", 0); });
    DisplayTick(repaint.State, false);
    repaint.Window.Clear();
    repaint.Memory[0xB8000] = 'A';
    MarkVideoDirty(repaint.State, repaint.Memory.data() + 0xB8000, 1);
    DisplayTick(repaint.State, false);
    EXPECT_TRUE(repaint.Window.CopiesTo.empty());
    ASSERT_EQ(repaint.Window.Repaints.size(), 1u);
    EXPECT_EQ(repaint.Window.Repaints[0], (Rect{0, 0, 8, 16}));
}

TEST(Updates, CursorIsPaintedOnTheWindowOnly) {
    WindowedVideo v(800, 600);
    std::vector<uint8_t> before = v.Screen.Surface.Bits;
    v.Window.Clear();
    v.Screen.DrawCursor({0, 6, 8, 8});
    ASSERT_EQ(v.Window.Fills.size(), 1u);
    EXPECT_EQ(v.Window.Fills[0], (Rect{80, 18, 88, 24}));
    EXPECT_EQ(v.Screen.Surface.Bits, before);
}

TEST(Painting, BordersAndScreen) {
    WindowedVideo v(800, 600);
    v.Window.Clear();
    PaintDisplay(v.Screen, {0, 0, 800, 600});
    ASSERT_EQ(v.Window.CopiesTo.size(), 1u);
    EXPECT_EQ(v.Window.CopiesTo[0], (Rect{80, 0, 720, 600}));
    EXPECT_EQ(v.Window.CopiesFrom[0], (Rect{0, 0, 640, 200}));
    // Only the left and right borders are filled; the top and bottom ones are empty at this size.
    EXPECT_EQ(v.Window.Fills.size(), 2u);
}

TEST(Acceleration, ScrollAndFillAreaOnTheSurface) {
    WindowedVideo v(640, 400,
                    [](SettingsStore& s) { s.WriteInt("Display", "UseGDIAcceleration", 1); });
    // A row is 80 cells of two bytes, 160 in all. DBh is the solid block, so its cell shows only
    // the foreground colour.
    for (int r = 0; r < 25; ++r)
        v.Memory[0xB8000 + r * 160] = 0xDB;
    v.Memory[0xB8000 + 161] = 0x0C; // row 1 red
    MarkVideoDirty(v.State, v.Memory.data() + 0xB8000, 4000);
    DisplayTick(v.State, false);
    ASSERT_EQ(v.Screen.Surface.Pixel(0, 16), 12);
    // Scrolls up one row from row 0, column 0 to row 24, column 79 (184Fh), with attribute 10h for
    // the freed row. No tick follows, so the pixels checked below were changed by the call itself.
    v.Int10(0x0601, 0x1000, 0x0000, 0x184F);
    EXPECT_EQ(v.Screen.Surface.Pixel(0, 0), 12) << "moved on the surface";
    EXPECT_EQ(v.Screen.Surface.Pixel(0, 399), 1) << "filled with the background of 10h";
}

} // namespace
} // namespace vemlo::test
