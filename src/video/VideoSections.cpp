// The video subsystem's state sections: the adapter with the palette the
// guest sees, and the host graphics service with its picture, which lives
// only on the display surface. Loading redraws the whole screen from video
// memory (restored with the rest of guest memory).
#include "video/VideoComponent.h"

#include "machine/Machine.h"
#include "video/ScreenRenderer.h"

namespace vemlo {

namespace {

struct AdapterRecord {
    VideoAdapter adapter;
    bool cursorPhaseOn = true;
    uint8_t paletteDepth = 0;
    PaletteMap palette{};
};

template <class Io> void Transfer(Io& io, AdapterRecord& r) {
    VideoAdapter& a = r.adapter;
    io.Below(a.Mode, uint8_t(VIDEO_MODES.size()));
    io.Value(a.Columns);
    if constexpr (Io::READING) {
        if (a.Columns != 40 && a.Columns != 80) io.Fail("a screen is neither 40 nor 80 columns");
    }
    for (uint8_t* value : {&a.CrtcIndex, &a.CursorStart, &a.CursorEnd, &a.CursorRow,
                           &a.CursorColumn, &a.ModeControl, &a.ColourSelect, &a.StatusLatch})
        io.Value(*value);
    io.Value(a.DisplayStart);
    io.Value(a.CursorAddress);
    io.ValuesBelow(a.ActivePalette, uint8_t(16));
    io.Value(r.cursorPhaseOn);
    io.Within(r.paletteDepth, uint8_t(1), uint8_t(8));
    io.ValuesBelow(r.palette, uint16_t(1u << r.paletteDepth));
}

constexpr int PICTURE_WIDTH = 640;
constexpr int PICTURE_HEIGHT = 200;

struct HostGraphicsRecord {
    HostGraphicsState state;
    std::vector<uint8_t> picture; // one bit per pixel, black set, while the mode is active
};

template <class Io> void Transfer(Io& io, HostGraphicsRecord& r) {
    HostGraphicsState& s = r.state;
    for (uint8_t* value : {&s.Mode, &s.PreviousMode, &s.ExtraByte, &s.ReplaceRule})
        io.Value(*value);
    io.Value(s.ScreenWidth);
    io.Value(s.ScreenHeight);
    // Drawing is clipped to the clip rectangle, which stays on the screen.
    if constexpr (Io::READING) {
        if (s.ScreenWidth > PICTURE_WIDTH || s.ScreenHeight > PICTURE_HEIGHT)
            io.Fail("a host graphics screen larger than the display");
    }
    for (int16_t* value : {&s.OriginX, &s.OriginY, &s.CurrentX, &s.CurrentY})
        io.Value(*value);
    io.Within(s.ClipMinX, int16_t(0), int16_t(s.ScreenWidth - 1));
    io.Within(s.ClipMaxX, int16_t(-1), int16_t(s.ScreenWidth - 1));
    io.Within(s.ClipMinY, int16_t(0), int16_t(s.ScreenHeight - 1));
    io.Within(s.ClipMaxY, int16_t(-1), int16_t(s.ScreenHeight - 1));
    io.Value(s.Colour);
    io.Value(s.LineType);
    io.Values(s.FillPattern);
    io.Value(s.FontCode);
    if constexpr (Io::READING) {
        if (!FindHostFont(s.FontCode)) io.Fail("an unknown host graphics font");
    }
    io.Value(s.FontHeight);
    io.Value(s.CharacterWidth);
    io.Value(s.Advance);
    if constexpr (Io::READING) r.picture.resize(PICTURE_WIDTH * PICTURE_HEIGHT / 8);
    io.Packed(r.picture);
}

} // namespace

void VideoComponent::AddStateSections() {
    StateSections& states = machine_.States;
    states.AddRecord<AdapterRecord>(
        "VID ",
        [this] {
            MachineLockGuard guard(*State.Lock);
            return AdapterRecord{State.Adapter, State.Render.CursorPhaseOn,
                                 uint8_t(State.Palette.Depth), State.Palette.Map};
        },
        [this](const AdapterRecord& r) {
            MachineLockGuard guard(*State.Lock);
            // The adapter takes the screen back; the next section may hand it
            // to the host graphics service again.
            if (HostGraphics.Configured() && HostGraphics.GraphicsModeActive())
                HostGraphics.SetMode(r.adapter.Mode);
            State.Adapter = r.adapter;
            State.Adapter.AdapterOwnsScreen = true;
            State.Render.CursorPhaseOn = r.cursorPhaseOn;
            // A map for another surface depth would show other colours: the
            // settings' map for this depth stays.
            if (r.paletteDepth == State.Palette.Depth) State.Palette.Map = r.palette;
            if (!State.Window) return;
            ApplyVideoMode(State, true);
            InstallRefreshTick();
        });
    states.AddRecord<HostGraphicsRecord>(
        "HGFX",
        [this] {
            MachineLockGuard guard(*State.Lock);
            HostGraphicsRecord record{HostGraphics.Graphics.State,
                                      std::vector<uint8_t>(PICTURE_WIDTH * PICTURE_HEIGHT / 8)};
            const DisplaySurface* surface = HostGraphics.Graphics.Surface;
            if (!HostGraphics.Configured() || !HostGraphics.GraphicsModeActive() || !surface)
                return record;
            for (int y = 0; y < PICTURE_HEIGHT; ++y) {
                for (int x = 0; x < PICTURE_WIDTH; ++x) {
                    if (surface->Pixel(x, y) == HostGraphics.Graphics.Black)
                        record.picture[size_t(y * PICTURE_WIDTH + x) / 8] |=
                            uint8_t(0x80 >> (x & 7));
                }
            }
            return record;
        },
        [this](const HostGraphicsRecord& r) {
            MachineLockGuard guard(*State.Lock);
            vemlo::HostGraphics& g = HostGraphics.Graphics;
            // A graphics mode takes the screen; any other only sets the mode.
            if (HostGraphics.Configured() && g.Surface) HostGraphics.SetMode(r.state.Mode);
            g.State = r.state;
            if (!HostGraphics.Configured() || !HostGraphics.GraphicsModeActive()) return;
            g.State.Changed = {};
            for (int y = 0; y < PICTURE_HEIGHT; ++y) {
                for (int x = 0; x < PICTURE_WIDTH; ++x) {
                    const bool black =
                        r.picture[size_t(y * PICTURE_WIDTH + x) / 8] & (0x80 >> (x & 7));
                    g.Surface->SetPixel(x, y, black ? g.Black : g.White);
                }
            }
            MarkScreenChanged(g);
        });
}

} // namespace vemlo
