/*
 * Carries out the guest's INT 5Fh calls and passes the screen between the video adapter and the
 * host graphics mode. Service picks a handler from a table by AH; the handlers take signed
 * coordinates from registers and buffers at ES:DI, and work on the one state in Graphics. Mode
 * changes go through SetMode to Enter or Leave, which exchange the video's output, the screen
 * ownership flag, the refresh callback and the keyboard handling. Drawing only collects a changed
 * area, which DisplayTick later hands to the display. Until Init has bound a display, Service
 * ignores calls.
 */
#include "video/HostGraphicsService.h"

#include "cpu/CpuState.h"
#include "video/ScreenRenderer.h"

#include <array>
#include <string>

namespace vemlo {
namespace {

constexpr uint8_t MODE_PREVIOUS = 0xFF;
// The mode number recorded when the adapter takes the screen back by itself.
constexpr uint8_t MODE_ADAPTER = 3;
// The size of the header GetImage writes before the rows.
constexpr uint32_t IMAGE_HEADER_SIZE = 8;
// A text longer than the rest of its segment stops at the segment's end.
constexpr uint32_t LONGEST_TEXT = 0x10000;

bool IsGraphicsMode(uint8_t mode) {
    return mode == HOST_GRAPHICS_MODE_640 || mode == HOST_GRAPHICS_MODE_240;
}

// Guest bytes at ES:DI + offset, wrapping inside the segment.
uint32_t GuestAt(const CpuState& c, uint32_t offset) {
    // The cast to 16 bits does the wrapping: with DI = FFFEh, offset 3 addresses byte 0001h of the
    // same segment.
    return Linear(c.ES(), uint16_t(c.DI + offset));
}

uint16_t GuestWord(const CpuState& c, uint32_t offset) {
    // Low byte first. Each byte gets its own address, so a word starting at FFFFh has its high
    // byte at 0000h.
    return uint16_t(ReadByte(c, GuestAt(c, offset)) | ReadByte(c, GuestAt(c, offset + 1)) << 8);
}

void PutGuestWord(CpuState& c, uint32_t offset, uint16_t value) {
    WriteByte(c, GuestAt(c, offset), uint8_t(value));
    WriteByte(c, GuestAt(c, offset + 1), uint8_t(value >> 8));
}

int16_t Signed(uint16_t value) {
    return int16_t(value);
}

// The 44-byte info record of functions 02h and 13h.
enum InfoOffset : uint32_t {
    // Byte offsets from ES:DI, shared by WriteInfo and ReadInfo, so a change here alters both
    // directions. The last field is one byte at 43, which makes up the 44 bytes.
    INFO_MODE = 0,
    INFO_EXTRA = 1,
    INFO_WIDTH = 2,
    INFO_HEIGHT = 4,
    INFO_CURRENT_X = 6,
    INFO_CURRENT_Y = 8,
    INFO_LINE_TYPE = 10,
    INFO_REPLACE_RULE = 12,
    INFO_COLOUR = 14,
    INFO_CLIP_MIN_X = 16,
    INFO_CLIP_MIN_Y = 18,
    INFO_CLIP_MAX_X = 20,
    INFO_CLIP_MAX_Y = 22,
    INFO_ORIGIN_X = 24,
    INFO_ORIGIN_Y = 26,
    INFO_PATTERN = 28,
    INFO_FONT_CODE = 36, // written as 32 bits, read as 16
    INFO_FONT_HEIGHT = 40,
    INFO_ADVANCE = 42,
    INFO_CHARACTER_WIDTH = 43,
};

// Clip limits go out in device coordinates, as the state holds them, while the current position is
// in user coordinates. ReadInfo takes them back the same way, so a saved record restores both
// without conversion.
void WriteInfo(const HostGraphicsState& s, CpuState& c) {
    WriteByte(c, GuestAt(c, INFO_MODE), s.Mode);
    WriteByte(c, GuestAt(c, INFO_EXTRA), s.ExtraByte);
    PutGuestWord(c, INFO_WIDTH, s.ScreenWidth);
    PutGuestWord(c, INFO_HEIGHT, s.ScreenHeight);
    PutGuestWord(c, INFO_CURRENT_X, uint16_t(s.CurrentX));
    PutGuestWord(c, INFO_CURRENT_Y, uint16_t(s.CurrentY));
    PutGuestWord(c, INFO_LINE_TYPE, s.LineType);
    PutGuestWord(c, INFO_REPLACE_RULE, s.ReplaceRule);
    PutGuestWord(c, INFO_COLOUR, s.Colour);
    PutGuestWord(c, INFO_CLIP_MIN_X, uint16_t(s.ClipMinX));
    PutGuestWord(c, INFO_CLIP_MIN_Y, uint16_t(s.ClipMinY));
    PutGuestWord(c, INFO_CLIP_MAX_X, uint16_t(s.ClipMaxX));
    PutGuestWord(c, INFO_CLIP_MAX_Y, uint16_t(s.ClipMaxY));
    PutGuestWord(c, INFO_ORIGIN_X, uint16_t(s.OriginX));
    PutGuestWord(c, INFO_ORIGIN_Y, uint16_t(s.OriginY));
    for (uint32_t i = 0; i < s.FillPattern.size(); ++i)
        WriteByte(c, GuestAt(c, INFO_PATTERN + i), s.FillPattern[i]);
    // The font belongs to the 640 x 200 mode only.
    if (s.Mode != HOST_GRAPHICS_MODE_640) return;
    PutGuestWord(c, INFO_FONT_CODE, s.FontCode);
    // The upper half of the 32-bit font code. In the other modes the function has returned by now,
    // and bytes 36 to 43 of the guest's buffer keep their contents.
    PutGuestWord(c, INFO_FONT_CODE + 2, 0);
    PutGuestWord(c, INFO_FONT_HEIGHT, s.FontHeight);
    WriteByte(c, GuestAt(c, INFO_ADVANCE), s.Advance);
    WriteByte(c, GuestAt(c, INFO_CHARACTER_WIDTH), s.CharacterWidth);
}

void ReadInfo(HostGraphicsService& service, CpuState& c) {
    const uint8_t mode = ReadByte(c, GuestAt(c, INFO_MODE));
    // The mode comes first because entering a graphics mode resets most of the fields read below.
    // An unchanged mode must skip the call, since SetMode would clear the picture.
    if (mode != service.Graphics.State.Mode) service.SetMode(mode);
    HostGraphicsState& s = service.Graphics.State;
    s.ExtraByte = ReadByte(c, GuestAt(c, INFO_EXTRA));
    s.ScreenWidth = GuestWord(c, INFO_WIDTH);
    s.ScreenHeight = GuestWord(c, INFO_HEIGHT);
    s.CurrentX = Signed(GuestWord(c, INFO_CURRENT_X));
    s.CurrentY = Signed(GuestWord(c, INFO_CURRENT_Y));
    s.LineType = GuestWord(c, INFO_LINE_TYPE);
    // WriteInfo fills a whole word here, but just the low byte is read back.
    s.ReplaceRule = ReadByte(c, GuestAt(c, INFO_REPLACE_RULE));
    s.Colour = GuestWord(c, INFO_COLOUR);
    s.ClipMinX = Signed(GuestWord(c, INFO_CLIP_MIN_X));
    s.ClipMinY = Signed(GuestWord(c, INFO_CLIP_MIN_Y));
    s.ClipMaxX = Signed(GuestWord(c, INFO_CLIP_MAX_X));
    s.ClipMaxY = Signed(GuestWord(c, INFO_CLIP_MAX_Y));
    s.OriginX = Signed(GuestWord(c, INFO_ORIGIN_X));
    s.OriginY = Signed(GuestWord(c, INFO_ORIGIN_Y));
    for (uint32_t i = 0; i < s.FillPattern.size(); ++i)
        s.FillPattern[i] = ReadByte(c, GuestAt(c, INFO_PATTERN + i));
    // Tests the mode now in force and not the byte from the record, which may have been FFh for
    // the previous mode.
    if (s.Mode != HOST_GRAPHICS_MODE_640) return;
    s.FontCode = GuestWord(c, INFO_FONT_CODE);
    s.FontHeight = GuestWord(c, INFO_FONT_HEIGHT);
    s.Advance = ReadByte(c, GuestAt(c, INFO_ADVANCE));
    s.CharacterWidth = ReadByte(c, GuestAt(c, INFO_CHARACTER_WIDTH));
}

// A plain function for the callback's function pointer; context is the service that Enter
// registered along with it.
void RefreshTick(void* context, int force) {
    static_cast<HostGraphicsService*>(context)->DisplayTick(force != 0);
}

using Function = void (*)(HostGraphicsService&, CpuState&);

// INT 5Fh by AH; coordinates are signed user coordinates.
constexpr std::array<Function, 0x15> FUNCTIONS = {
    // 00h set mode
    [](HostGraphicsService& h, CpuState& c) { h.SetMode(c.AL()); },
    // 01h fill pattern
    [](HostGraphicsService& h, CpuState& c) {
        for (uint32_t i = 0; i < 8; ++i)
            h.Graphics.State.FillPattern[i] = ReadByte(c, GuestAt(c, i));
    },
    // 02h get info
    [](HostGraphicsService& h, CpuState& c) { WriteInfo(h.Graphics.State, c); },
    // 03h origin; the clip rectangle becomes the screen
    [](HostGraphicsService& h, CpuState& c) {
        HostGraphicsState& s = h.Graphics.State;
        // The origin has to be stored before the clip rectangle is set, because SetClipRectangle
        // subtracts it again. With an origin of 100 and a width of 640, the user range 100 to 739
        // becomes device 0 to 639.
        s.OriginX = Signed(c.CX);
        s.OriginY = Signed(c.DX);
        SetClipRectangle(s, s.OriginX, s.OriginY, s.OriginX + s.ScreenWidth - 1,
                         s.OriginY + s.ScreenHeight - 1);
    },
    // 04h clip rectangle
    [](HostGraphicsService& h, CpuState& c) {
        SetClipRectangle(h.Graphics.State, Signed(c.CX), Signed(c.DX), Signed(c.SI), Signed(c.DI));
    },
    // 05h rectangle
    [](HostGraphicsService& h, CpuState& c) {
        // The opposite corner is the current position, which stays where it is.
        DrawRectangle(h.Graphics, Signed(c.CX), Signed(c.DX), c.AL());
    },
    // 06h line
    [](HostGraphicsService& h, CpuState& c) { DrawLine(h.Graphics, Signed(c.CX), Signed(c.DX)); },
    // 07h point
    [](HostGraphicsService& h, CpuState& c) { DrawPoint(h.Graphics, Signed(c.CX), Signed(c.DX)); },
    // 08h move
    [](HostGraphicsService& h, CpuState& c) {
        // Stored as given, without being held to the clip rectangle; drawing holds it later.
        h.Graphics.State.CurrentX = Signed(c.CX);
        h.Graphics.State.CurrentY = Signed(c.DX);
    },
    // 09h colour
    [](HostGraphicsService& h, CpuState& c) { h.Graphics.State.Colour = c.AL(); },
    // 0Ah replace rule
    [](HostGraphicsService& h, CpuState& c) { h.Graphics.State.ReplaceRule = c.AL(); },
    // 0Bh line type
    [](HostGraphicsService& h, CpuState& c) { h.Graphics.State.LineType = c.CX; },
    // 0Ch get point
    [](HostGraphicsService& h, CpuState& c) {
        c.AX = PointIsBlack(h.Graphics, Signed(c.CX), Signed(c.DX)) ? 1 : 0;
    },
    // 0Dh get image
    [](HostGraphicsService& h, CpuState& c) {
        // The second y comes in BP because DI already points to the buffer. The size GetImage
        // returns is not passed on to the guest.
        GetImage(h.Graphics, Signed(c.CX), Signed(c.DX), Signed(c.SI), Signed(c.BP),
                 [&c](uint32_t offset, uint8_t value) { WriteByte(c, GuestAt(c, offset), value); });
    },
    // 0Eh put image
    [](HostGraphicsService& h, CpuState& c) {
        // Width and height are the words at offsets 4 and 6, where GetImage puts them; the first
        // four bytes of the header are not looked at.
        PutImage(
            h.Graphics, Signed(c.CX), Signed(c.DX), GuestWord(c, 4), GuestWord(c, 6),
            [&c](uint32_t offset) {
                return ReadByte(c, Linear(c.ES(), uint16_t(c.DI + IMAGE_HEADER_SIZE + offset)));
            },
            c.AL());
    },
    // 0Fh text
    [](HostGraphicsService& h, CpuState& c) {
        std::string text;
        // The text ends at a zero byte. The bound ends the loop when the segment holds none, as
        // GuestAt wraps and would otherwise go round forever.
        for (uint32_t i = 0; i < LONGEST_TEXT; ++i) {
            const uint8_t ch = ReadByte(c, GuestAt(c, i));
            if (ch == 0) break;
            text.push_back(char(ch));
        }
        DrawText(h.Graphics, Signed(c.CX), Signed(c.DX), text, c.AL() != 0);
    },
    // 10h find font
    [](HostGraphicsService&, CpuState& c) {
        // AX stays 0 when no font has this size. The loop does not stop at a match, so the last of
        // several fonts of equal size would be taken.
        c.AX = 0;
        for (const HostFontMetrics& font : HOST_FONTS)
            if (font.Width == c.CH() && font.Height == c.CL()) c.AX = font.Code;
        c.DX = 0;
    },
    // 11h select font
    [](HostGraphicsService& h, CpuState& c) {
        const HostFontMetrics* font = FindHostFont(c.DI);
        // An unknown code leaves the selected font and its metrics as they were.
        if (!font) return;
        HostGraphicsState& s = h.Graphics.State;
        s.FontCode = font->Code;
        s.FontHeight = font->Height;
        s.CharacterWidth = s.Advance = font->Width;
    },
    // 12h scroll
    [](HostGraphicsService& h, CpuState& c) {
        // AL is the direction, DI the distance, and bit 0 of SI chooses black for the uncovered
        // part.
        ScrollRectangle(h.Graphics, Signed(c.CX), Signed(c.DX), c.AL(), c.DI, (c.SI & 1) != 0);
    },
    // 13h set info
    [](HostGraphicsService& h, CpuState& c) { ReadInfo(h, c); },
    // 14h reset
    [](HostGraphicsService& h, CpuState&) { ResetHostGraphics(h.Graphics.State); },
};

} // namespace

// The one notification that is not forwarded to the display directly: the service decides whether
// the adapter gets the screen back.
void ReturningOutput::OnVideoModeSet() {
    service_.ReturnToAdapter();
}

void HostGraphicsService::Init(Display& display) {
    display_ = &display;
    // Must be set before Enter installs returning_ as the output, since its methods use the
    // pointer without a test. The display has to outlive the service's use of it.
    returning_.Shown = &display;
    HostGraphicsInit(Graphics, display.Surface, video_.Fonts);
}

void HostGraphicsService::Service(CpuState& cpu) {
    if (!display_) return;
    const uint8_t function = cpu.AH();
    // A function number beyond the table changes no register.
    if (function < FUNCTIONS.size()) FUNCTIONS[function](*this, cpu);
}

bool HostGraphicsService::GraphicsModeActive() const {
    return IsGraphicsMode(Graphics.State.Mode);
}

void HostGraphicsService::SetMode(uint8_t mode) {
    // Replaced before the tests below, so the previous mode may lead to either branch. After going
    // from 3 to 6, FFh leaves for 3, and another FFh enters 6 again.
    if (mode == MODE_PREVIOUS) mode = Graphics.State.PreviousMode;
    // Asking for the current graphics mode still calls Enter, which resets the state and clears
    // the screen; asking for the current adapter mode does nothing.
    if (IsGraphicsMode(mode))
        Enter(mode);
    else if (mode != Graphics.State.Mode)
        Leave(mode);
}

void HostGraphicsService::Enter(uint8_t mode) {
    HostGraphicsState& s = Graphics.State;
    if (mode != s.Mode) {
        // From the other graphics mode the screen is ours already.
        if (!GraphicsModeActive()) {
            if (Links.SetRefreshCallback)
                remembered_ = Links.SetRefreshCallback({RefreshTick, this});
            // Output and ownership change before ApplyVideoMode. Should that call report a mode
            // set, it arrives at ReturnToAdapter, which finds the flag false and does not undo the
            // entry.
            video_.Output = &returning_;
            video_.Adapter.AdapterOwnsScreen = false;
            ApplyVideoMode(video_, false);
            display_->OnVideoModeSet();
            display_->OnFullRedraw();
        }
        // After the adapter's last tick, so nothing of its picture stays.
        ClearShownArea(Graphics);
        // Comes after the GraphicsModeActive test, which needs the old mode. ClearShownArea has
        // wiped the full 640 x 200 by now; FillScreen below covers only the new mode's screen,
        // which can be 240 x 128.
        s.PreviousMode = s.Mode;
        s.Mode = mode;
        // Set after the display's OnVideoModeSet, since Leave uses that same call to bring the
        // normal mouse operation back.
        display_->Mouse.Installed = DisplayMouse::CLICK_TO_KEY;
    }
    // Also when the mode was current: a program that starts it begins with
    // the graphics keys afresh.
    if (Links.UseGraphicsKeys) Links.UseGraphicsKeys(true);
    // Needs the new s.Mode, from which it takes the screen size that the next two calls fill and
    // mark.
    ResetHostGraphics(s);
    FillScreen(Graphics, false);
    MarkScreenChanged(Graphics);
}

void HostGraphicsService::Leave(uint8_t mode) {
    HostGraphicsState& s = Graphics.State;
    // Switching between two modes of the adapter only records the numbers; the handover is for
    // leaving a graphics mode.
    const bool wasGraphics = GraphicsModeActive();
    if (wasGraphics) {
        // The display becomes the output again before ownership returns. With returning_ still in
        // place, a mode set reported by ApplyVideoMode would come back to Leave while s.Mode is
        // still a graphics mode.
        video_.Output = display_;
        video_.Adapter.AdapterOwnsScreen = true;
        ApplyVideoMode(video_, false);
        display_->OnVideoModeSet(); // the normal mouse operation again
        display_->OnFullRedraw();
        if (remembered_ && Links.SetRefreshCallback) Links.SetRefreshCallback(remembered_);
        // Emptied so that an old callback cannot be installed again by a later Leave.
        remembered_ = {};
        if (Links.UseGraphicsKeys) Links.UseGraphicsKeys(false);
    }
    s.PreviousMode = s.Mode;
    s.Mode = mode;
}

void HostGraphicsService::ReturnToAdapter() {
    // Only a mode set of the adapter itself (INT 10h) takes the screen back.
    if (video_.Adapter.AdapterOwnsScreen) Leave(MODE_ADAPTER);
}

void HostGraphicsService::DisplayTick(bool force) {
    // A forced tick marks the whole screen, so it is published even when nothing was drawn.
    if (force) MarkScreenChanged(Graphics);
    DeviceArea& area = Graphics.State.Changed;
    if (area.Empty() || !display_) return;
    // The changed area has inclusive limits, while the display's rectangle ends one past the last
    // pixel: a single pixel at (5,5) becomes 5, 5, 6, 6. The area is emptied only after being
    // handed over, so without a display it keeps growing.
    display_->InvalidateArea({area.MinX, area.MinY, area.MaxX + 1, area.MaxY + 1});
    area = {};
}

} // namespace vemlo
