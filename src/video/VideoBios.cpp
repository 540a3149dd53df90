/*
 * Emulates the INT 10h video services and the I/O ports of a colour graphics adapter on top of
 * guest memory. VideoService picks a handler from a table by AH, and the handlers take their
 * arguments from the guest registers; VideoPortRead and VideoPortWrite reach the same adapter
 * record through port numbers. State lives both in VideoAdapter and in the BIOS data area, which
 * holds the cursor of each page and the offset of the active one. Changed window bytes are
 * reported through MarkVideoDirty, while changes to the whole picture set FullRedrawPending.
 * InitVideo has to run first, because it sets the Memory and Window pointers the services work on.
 */
#include "video/VideoBios.h"

#include "cpu/CpuState.h"
#include "cpu/WordBytes.h"
#include "machine/BiosDataArea.h"
#include "machine/GuestMemory.h"
#include "video/ScreenRenderer.h"
#include "video/VideoRom.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vemlo {

namespace {

struct Position {
    uint8_t Row, Column;
};

// The BIOS data area keeps one word per page, column in the low byte and row in the high byte.
// Masking the page with 7 keeps the address inside the eight words that SetVideoMode clears.
Position PageCursor(const Video& v, uint8_t page) {
    const uint16_t at = uint16_t(BDA_CURSOR_POS + (page & 7) * 2);
    return {ReadBiosByte(v.Memory, at + 1), ReadBiosByte(v.Memory, at)};
}

// Copies a position into the adapter's cursor fields and derives the CRTC address in character
// units. With 80 columns and page offset 1000h, row 2, column 5 gives (4096 + 165 * 2) / 2 = 2213.
// The page offset in the BIOS data area must already be that of the displayed page.
void SyncDisplayedCursor(Video& v, Position p) {
    VideoAdapter& a = v.Adapter;
    a.CursorRow = p.Row;
    a.CursorColumn = p.Column;
    a.CursorAddress = uint16_t(
        (ReadBiosWord(v.Memory, BDA_PAGE_OFFSET) + (uint32_t(p.Row) * a.Columns + p.Column) * 2) /
        2);
}

// Each page keeps its own cursor, so moving the cursor of a hidden page changes only its saved
// word; the adapter's cursor follows the active page alone.
void SetPageCursor(Video& v, uint8_t page, Position p) {
    const uint16_t at = uint16_t(BDA_CURSOR_POS + (page & 7) * 2);
    WriteBiosByte(v.Memory, at, p.Column);
    WriteBiosByte(v.Memory, at + 1, p.Row);
    if (page == ReadBiosByte(v.Memory, BDA_ACTIVE_PAGE)) SyncDisplayedCursor(v, p);
}

// --- video memory ------------------------------------------------------------
// Window offsets are always taken modulo the 16 KB of the adapter.
uint32_t Fold(uint32_t offset) {
    return offset % VIDEO_WINDOW_SIZE;
}
uint8_t VramRead(const Video& v, uint32_t offset) {
    return v.Window[Fold(offset)];
}
void VramWrite(Video& v, uint32_t offset, uint8_t value, bool mark = true) {
    v.Window[Fold(offset)] = value;
    if (mark) MarkVideoDirty(v, v.Window + Fold(offset), 1);
}

// The result is not folded, so callers pass it through Fold, VramRead or VramWrite before it
// indexes the window.
uint32_t CellOffset(const Video& v, uint8_t row, uint8_t column) {
    return ReadBiosWord(v.Memory, BDA_PAGE_OFFSET) +
           (uint32_t(row) * v.Adapter.Columns + column) * 2;
}

// Graphics: byte of glyph row j of the text cell (row, column); modes 4 and 5
// use two bytes per cell.
uint32_t GraphicsCellByte(const Video& v, uint8_t row, uint8_t column, int j) {
    const uint32_t perCell = v.Adapter.Mode == 6 ? 1 : 2;
    // A text row is eight scan lines, four in each bank, hence 4 * 80 = 320 bytes per row. Odd
    // glyph rows go to the bank at 2000h. In mode 4, row 1, column 2, j = 3 gives 4 + 320 + 8192 +
    // 80 = 8596.
    return column * perCell + row * 320u + (j & 1 ? 0x2000u : 0u) + (j / 2) * 80u;
}

// The 8 bytes of a glyph for graphics-mode text: characters below 128 from the
// ROM, the rest from the table the INT 1Fh vector points at.
std::array<uint8_t, 8> GraphicsGlyph(const Video& v, uint8_t c) {
    uint32_t base;
    if (c < 128) {
        base = ROM_GLYPHS_LINEAR + c * 8u;
    } else {
        // The vector is read anew for each glyph, offset word at 7Ch and segment word at 7Eh, so a
        // guest that installs another table sees it used at once. The table starts at character
        // 128: character 130 lies 16 bytes in.
        base = Linear(PeekWord(v.Memory, 0x1F * 4 + 2), PeekWord(v.Memory, 0x1F * 4)) +
               (c - 128u) * 8u;
    }
    std::array<uint8_t, 8> g{};
    for (int j = 0; j < 8; ++j)
        g[j] = PeekByte(v.Memory, base + j);
    return g;
}

// Every glyph bit becomes two equal bits.
uint16_t WidenGlyphRow(uint8_t row) {
    // Bit 7 of the row lands in bits 15 and 14, and so on down: A0h becomes CC00h.
    uint16_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (row & (0x80 >> i)) out |= uint16_t(3u << (14 - 2 * i));
    return out;
}

// Draws one 8x8 cell. Bit 7 of the colour selects XOR with the pixels already there; otherwise the
// whole cell is replaced and unset glyph bits become colour 0.
void DrawGraphicsCharacter(Video& v, uint8_t row, uint8_t column, uint8_t c, uint8_t colour) {
    const std::array<uint8_t, 8> g = GraphicsGlyph(v, c);
    const bool exclusive = colour & 0x80;
    for (int j = 0; j < 8; ++j) {
        const uint32_t at = GraphicsCellByte(v, row, column, j);
        if (v.Adapter.Mode == 6) {
            // One bit per pixel leaves no choice of colour: any non-zero value in the low seven
            // bits draws the glyph, and zero draws an empty cell.
            const uint8_t bits = (colour & 0x7F) ? g[j] : 0;
            VramWrite(v, at, exclusive ? uint8_t(VramRead(v, at) ^ bits) : bits);
        } else {
            // Multiplying by 5555h repeats the two-bit colour across all eight pixels, and the
            // widened glyph then masks it. Colour 2 gives AAAAh, so glyph row A0h becomes CC00h &
            // AAAAh = 8800h. The high byte holds the left four pixels and goes to the lower
            // address.
            const uint16_t bits = uint16_t(WidenGlyphRow(g[j]) & ((colour & 3) * 0x5555));
            const uint8_t hi = uint8_t(bits >> 8), lo = uint8_t(bits);
            v.Window[Fold(at)] = exclusive ? uint8_t(VramRead(v, at) ^ hi) : hi;
            v.Window[Fold(at + 1)] = exclusive ? uint8_t(VramRead(v, at + 1) ^ lo) : lo;
            MarkVideoDirty(v, v.Window + Fold(at), Fold(at) + 2 <= VIDEO_WINDOW_SIZE ? 2 : 1);
        }
    }
}

// Graphics character write: count cells from (row, column), wrapping to the
// next row; nothing below row 24 is drawn.
void WriteGraphicsCharacters(Video& v, Position p, uint8_t c, uint8_t colour, uint16_t count) {
    // Position is passed by value, so advancing it here does not move the guest's cursor.
    for (uint32_t i = 0; i < count && p.Row <= 24; ++i) {
        DrawGraphicsCharacter(v, p.Row, p.Column, c, colour);
        if (++p.Column >= v.Adapter.Columns) {
            p.Column = 0;
            ++p.Row;
        }
    }
}

// Writes count copies of one character along consecutive cells, running on into following rows. A
// null attribute leaves the attribute bytes as they are.
void WriteTextCells(Video& v, Position p, uint8_t c, const uint8_t* attribute, uint16_t count) {
    const uint32_t start = CellOffset(v, p.Row, p.Column);
    for (uint32_t i = 0; i < count; ++i) {
        v.Window[Fold(start + i * 2)] = c;
        if (attribute) v.Window[Fold(start + i * 2 + 1)] = *attribute;
    }
    // One record for the run; a run that wraps round the window end is split.
    const uint32_t first = Fold(start);
    // The count comes from a 16-bit register and can cover the window several times, so the record
    // is capped at one full window. A run of 3 cells from 3FFEh has total 6 and head 2, and the
    // remaining 4 bytes are recorded at the window start.
    const uint32_t total = std::min<uint32_t>(count * 2u, VIDEO_WINDOW_SIZE);
    const uint32_t head = std::min(total, VIDEO_WINDOW_SIZE - first);
    MarkVideoDirty(v, v.Window + first, head);
    if (head < total) MarkVideoDirty(v, v.Window, total - head);
}

// Text modes use the attribute pointer and ignore colour; graphics modes do the reverse.
void PutGlyph(Video& v, Position p, uint8_t c, const uint8_t* attribute, uint8_t colour) {
    if (v.Adapter.TextMode())
        WriteTextCells(v, p, c, attribute, 1);
    else
        WriteGraphicsCharacters(v, p, c, colour, 1);
}

// --- pixels ------------------------------------------------------------------
struct PixelAt {
    // False for text modes and coordinates off the picture; the other fields are then zero and
    // must not be used.
    bool Valid;
    uint32_t Offset;
    // Distance of the pixel's lowest bit from bit 0 of its byte.
    int Shift;
    // Mask of one pixel before shifting: 1 in mode 6, 3 in the four-colour modes.
    uint8_t Mask;
};

PixelAt LocatePixel(const Video& v, uint16_t column, uint16_t row) {
    const uint8_t mode = v.Adapter.Mode;
    if (v.Adapter.TextMode() || row > 199) return {false, 0, 0, 0};
    const uint32_t line = (row / 2u) * 80u + (row & 1 ? 0x2000u : 0u);
    if (mode == 6) {
        if (column >= 640) return {false, 0, 0, 0};
        return {true, line + column / 8u, 7 - column % 8, 1};
    }
    if (column >= 320) return {false, 0, 0, 0};
    return {true, line + column / 4u, 2 * (3 - column % 4), 3};
}

// Moves the cells in the window and, where the output can move pixels itself, the surface along
// with them. Relies on ScrollWindow for a clipped rectangle and for lines between 1 and the window
// height.
void ScrollText(Video& v, bool up, int lines, uint8_t attribute, int top, int left, int bottom,
                int right) {
    const uint32_t page = ReadBiosWord(v.Memory, BDA_PAGE_OFFSET);
    const uint32_t rowBytes = v.Adapter.Columns * 2u;
    // A display that moves the surface's pixels itself saves drawing the cells again.
    const bool accelerated = v.Output->MovesPixels();
    // Rows that survive the scroll; zero when the whole window is cleared, and then only the fill
    // below runs.
    const int moved = bottom - top + 1 - lines;
    const int cw = v.Render.CellWidth, ch = v.Render.CellHeight;
    const uint32_t runBytes = uint32_t(right - left + 1) * 2;

    if (moved > 0) {
        if (accelerated) {
            // The accelerated path records no dirty range for the copied cells, so updates still
            // pending have to be drawn before their pixels move; otherwise the old picture would
            // be carried along and stay.
            FlushVideoUpdates(v);
            const int dy = (up ? -1 : 1) * ch * lines;
            const Rect area{left * cw, top * ch, (right + 1) * cw, (bottom + 1) * ch};
            v.Output->ScrollArea(area, dy);
            // Only the part that received moved pixels is added here. Scrolling rows 0 to 24 up
            // one line with 8-pixel cells has dy = -8 and covers 0 to 192; the last 8 pixel rows
            // are added with the fill.
            if (up)
                WidenDirtyBounds(v, {area.Left, area.Top, area.Right, area.Bottom + dy});
            else
                WidenDirtyBounds(v, {area.Left, area.Top + dy, area.Right, area.Bottom});
        }
        // Rows are copied starting from the edge they move towards, so no source row is
        // overwritten before it is read. Scrolling rows 0 to 2 down by one copies row 1 to row 2
        // first, then row 0 to row 1.
        for (int i = 0; i < moved; ++i) {
            const int row = up ? top + i : bottom - i;
            const int from = up ? row + lines : row - lines;
            const uint32_t dst = page + row * rowBytes + left * 2u;
            const uint32_t src = page + from * rowBytes + left * 2u;
            if (up) {
                for (uint32_t b = 0; b < runBytes; ++b)
                    v.Window[Fold(dst + b)] = VramRead(v, src + b);
            } else {
                for (uint32_t b = runBytes; b-- > 0;)
                    v.Window[Fold(dst + b)] = VramRead(v, src + b);
            }
            if (!accelerated) MarkVideoDirty(v, v.Window + Fold(dst), runBytes);
        }
    }
    const int vacatedTop = up ? bottom - lines + 1 : top;
    if (accelerated) {
        FlushVideoUpdates(v);
        const Rect vacated{left * cw, vacatedTop * ch, (right + 1) * cw, (vacatedTop + lines) * ch};
        // The vacated cells hold spaces, so only the background shows: attribute bits 4 to 6.
        // Attribute 1Eh fills with palette entry 1.
        v.Output->FillArea(vacated, v.Palette.Map[(attribute >> 4) & 7]);
        WidenDirtyBounds(v, vacated);
    }
    for (int i = 0; i < lines; ++i) {
        const uint32_t dst = page + (vacatedTop + i) * rowBytes + left * 2u;
        for (uint32_t b = 0; b < runBytes; b += 2) {
            v.Window[Fold(dst + b)] = 0x20;
            v.Window[Fold(dst + b + 1)] = attribute;
        }
        if (!accelerated) MarkVideoDirty(v, v.Window + Fold(dst), runBytes);
    }
}

// One text row is four scan-line pairs; a pair is 80 bytes in each bank.
void ScrollGraphics(Video& v, bool up, int lines, uint8_t fill, int top, int left, int bottom,
                    int right) {
    // The window is given in text cells, and a cell is one byte wide in mode 6 and two in modes 4
    // and 5.
    const int perColumn = v.Adapter.Mode == 6 ? 1 : 2;
    const uint32_t first = uint32_t(left * perColumn),
                   count = uint32_t((right - left + 1) * perColumn);
    // Rows become scan-line pairs: a one-line scroll up of rows 0 to 24 covers pairs 0 to 99,
    // moves 96 of them and leaves pairs 96 to 99 to be filled.
    const int pairTop = top * 4, pairBottom = bottom * 4 + 3, pairLines = lines * 4;
    const int moved = pairBottom - pairTop + 1 - pairLines;
    auto pairByte = [&](int pair, uint32_t bank) { return bank + uint32_t(pair) * 80u + first; };
    for (int i = 0; i < moved; ++i) {
        const int pair = up ? pairTop + i : pairBottom - i;
        const int from = up ? pair + pairLines : pair - pairLines;
        // Both banks are moved by the same amount, which keeps the even and odd lines of each pair
        // together.
        for (uint32_t bank : {0u, 0x2000u}) {
            for (uint32_t b = 0; b < count; ++b)
                v.Window[Fold(pairByte(pair, bank) + b)] = VramRead(v, pairByte(from, bank) + b);
            MarkVideoDirty(v, v.Window + Fold(pairByte(pair, bank)), count);
        }
    }
    const int vacatedTop = up ? pairBottom - pairLines + 1 : pairTop;
    for (int i = 0; i < pairLines; ++i)
        for (uint32_t bank : {0u, 0x2000u}) {
            // The fill is a raw pixel byte, not a text attribute: 0 clears to colour 0, and 55h
            // gives four pixels of colour 1 in mode 4.
            for (uint32_t b = 0; b < count; ++b)
                v.Window[Fold(pairByte(vacatedTop + i, bank) + b)] = fill;
            MarkVideoDirty(v, v.Window + Fold(pairByte(vacatedTop + i, bank)), count);
        }
}

// --- the INT 10h functions ---------------------------------------------------
using Function = void (*)(Video&, CpuState&);

void SetMode(Video& v, CpuState& c) {
    SetVideoMode(v, c.AL());
}

void SetCursorType(Video& v, CpuState& c) {
    // The end line is limited to 7, the last line of an 8-line cell; the start line is stored as
    // given.
    const uint8_t start = c.CH(), end = std::min<uint8_t>(c.CL(), 7);
    v.Adapter.CursorStart = start;
    v.Adapter.CursorEnd = end;
    WriteBiosByte(v.Memory, BDA_CURSOR_START, start);
    WriteBiosByte(v.Memory, BDA_CURSOR_END, end);
}

void SetCursorPosition(Video& v, CpuState& c) {
    const uint8_t page = c.BH();
    // The page count depends on the mode: 8 pages with 40-column text, 4 with 80-column text and 1
    // in graphics. Requests for a page beyond that are dropped with the registers unchanged.
    if (page >= v.Adapter.PageCount()) return;
    SetPageCursor(v, page, {c.DH(), c.DL()});
}

void GetCursor(Video& v, CpuState& c) {
    const uint8_t page = c.BH();
    if (page >= v.Adapter.PageCount()) return;
    const Position p = PageCursor(v, page);
    c.DX = uint16_t(p.Row << 8 | p.Column);
    // The cursor shape is common to all pages; only the position is kept per page.
    c.CX = uint16_t(v.Adapter.CursorStart << 8 | v.Adapter.CursorEnd);
}

// Answers that the pen has not been triggered, with zero positions.
void LightPen(Video&, CpuState& c) {
    c.AH() = 0;
    c.BX = c.CX = c.DX = 0;
}

void SelectPage(Video& v, CpuState& c) {
    SelectActivePage(v, c.AL());
}

void ScrollUp(Video& v, CpuState& c) {
    ScrollWindow(v, true, c.AL(), c.BH(), c.CH(), c.CL(), c.DH(), c.DL());
}

void ScrollDown(Video& v, CpuState& c) {
    ScrollWindow(v, false, c.AL(), c.BH(), c.CH(), c.CL(), c.DH(), c.DL());
}

// Text modes return the attribute in AH and the character in AL. Graphics modes have no stored
// character, so the cell's pixels are matched against the glyphs, and only AL changes.
void ReadCharacter(Video& v, CpuState& c) {
    const uint8_t page = c.BH();
    if (page >= v.Adapter.PageCount()) return;
    const Position p = PageCursor(v, page);
    if (v.Adapter.TextMode()) {
        const uint32_t at = CellOffset(v, p.Row, p.Column);
        c.AX = uint16_t(VramRead(v, at + 1) << 8 | VramRead(v, at));
        return;
    }
    c.AL() = ReadGraphicsCharacter(v, p.Row, p.Column);
}

// Writes CX copies from the page's cursor without moving it; a CX of 0 writes nothing. In graphics
// modes BL is a colour whose bit 7 asks for XOR.
void WriteCharacterAttribute(Video& v, CpuState& c) {
    const uint8_t page = c.BH();
    if (page >= v.Adapter.PageCount()) return;
    const Position p = PageCursor(v, page);
    const uint8_t attribute = c.BL();
    if (v.Adapter.TextMode())
        WriteTextCells(v, p, c.AL(), &attribute, c.CX);
    else
        WriteGraphicsCharacters(v, p, c.AL(), attribute, c.CX);
}

// Text cells keep their attributes. Graphics cells are drawn in the highest colour of the mode, 1
// in mode 6 and 3 in the others.
void WriteCharacter(Video& v, CpuState& c) {
    const uint8_t page = c.BH();
    if (page >= v.Adapter.PageCount()) return;
    const Position p = PageCursor(v, page);
    if (v.Adapter.TextMode())
        WriteTextCells(v, p, c.AL(), nullptr, c.CX);
    else
        WriteGraphicsCharacters(v, p, c.AL(), v.Adapter.Mode == 6 ? 1 : 3, c.CX);
}

void SetPalette(Video& v, CpuState& c) {
    uint8_t& cs = v.Adapter.ColourSelect;
    // BH = 0 replaces the low five bits and BH = 1 only bit 5, so the two calls do not disturb
    // each other. From 20h, BH = 0 with BL = 11h gives 31h: palette 3 with background colour 1.
    if (c.BH() == 0)
        cs = uint8_t((cs & 0xE0) | (c.BL() & 0x1F));
    else if (c.BH() == 1)
        cs = uint8_t((cs & ~0x20) | (c.BL() ? 0x20 : 0));
    else
        return;
    WriteBiosByte(v.Memory, BDA_COLOUR_SELECT, cs);
    SelectActivePalette(v);
}

void WritePixel(Video& v, CpuState& c) {
    const PixelAt px = LocatePixel(v, c.CX, c.DX);
    if (!px.Valid) return;
    const uint8_t colour = c.AL();
    const uint8_t bits = uint8_t((colour & px.Mask) << px.Shift);
    uint8_t byte = VramRead(v, px.Offset);
    // Bit 7 is the XOR request and lies outside the pixel mask. In mode 4, colour 2 at shift 4
    // gives bits 20h; a byte of FFh becomes EFh when replaced and DFh under XOR.
    if (colour & 0x80)
        byte ^= bits;
    else
        byte = uint8_t((byte & ~(px.Mask << px.Shift)) | bits);
    VramWrite(v, px.Offset, byte);
}

void ReadPixel(Video& v, CpuState& c) {
    // Text modes leave AL alone, while a coordinate outside a graphics picture reads as 0.
    if (v.Adapter.TextMode()) return;
    const PixelAt px = LocatePixel(v, c.CX, c.DX);
    c.AL() = px.Valid ? uint8_t((VramRead(v, px.Offset) >> px.Shift) & px.Mask) : 0;
}

// Prints one character through WriteVideoString, which supplies control codes, wrapping and
// scrolling. In text modes the cell's attribute is kept; in graphics modes BL gives the colour.
void Teletype(Video& v, CpuState& c) {
    const uint8_t page = c.BH();
    if (page >= v.Adapter.PageCount()) return;
    const Position p = PageCursor(v, page);
    const uint8_t ch = c.AL();
    const uint8_t flags =
        v.Adapter.TextMode() ? WRITE_UPDATE_CURSOR | WRITE_CHARACTERS_ONLY : WRITE_UPDATE_CURSOR;
    WriteVideoString(v, page, p.Row, p.Column, {&ch, 1}, c.BL(), flags);
}

void GetMode(Video& v, CpuState& c) {
    c.AX = uint16_t(v.Adapter.Columns << 8 | v.Adapter.Mode);
    c.BH() = ReadBiosByte(v.Memory, BDA_ACTIVE_PAGE);
}

void WriteString(Video& v, CpuState& c) {
    const uint8_t flags = c.AL();
    const uint8_t page = c.BH();
    if (page >= v.Adapter.PageCount()) return;
    // The string is read through the guest block, wrapping like the CPU does.
    const uint32_t bytes = uint32_t(c.CX) * (flags & WRITE_WITH_ATTRIBUTES ? 2 : 1);
    // The whole string is copied before output starts, so scrolling or drawing cannot alter text
    // not yet printed, even if it lies in video memory.
    std::vector<uint8_t> text(bytes);
    const uint16_t es = c.SegmentRegisters[SEG_ES];
    // The cast makes the offset wrap from FFFFh to 0 within the same segment.
    for (uint32_t i = 0; i < bytes; ++i)
        text[i] = PeekByte(v.Memory, Linear(es, uint16_t(c.BP + i)));
    WriteVideoString(v, page, c.DH(), c.DL(), text, c.BL(), flags);
}

// Fills the table slots of functions accepted without effect; the registers come back unchanged.
void Nothing(Video&, CpuState&) {}

// clang-format off
constexpr std::array<Function, 0x14> INT10_FUNCTIONS = {
    SetMode,                 // 00h
    SetCursorType,           // 01h
    SetCursorPosition,       // 02h
    GetCursor,               // 03h
    LightPen,                // 04h
    SelectPage,              // 05h
    ScrollUp,                // 06h
    ScrollDown,              // 07h
    ReadCharacter,           // 08h
    WriteCharacterAttribute, // 09h
    WriteCharacter,          // 0Ah
    SetPalette,              // 0Bh
    WritePixel,              // 0Ch
    ReadPixel,               // 0Dh
    Teletype,                // 0Eh
    GetMode,                 // 0Fh
    Nothing,                 // 10h
    Nothing,                 // 11h
    Nothing,                 // 12h
    WriteString,             // 13h
};
// clang-format on
static_assert(INT10_FUNCTIONS.size() == 0x14);

// --- CRTC --------------------------------------------------------------------
// The start and cursor addresses are 16-bit, reached a byte at a time.

uint8_t CrtcRead(const VideoAdapter& a) {
    switch (a.CrtcIndex) {
    case 10:
        return a.CursorStart;
    case 11:
        return a.CursorEnd;
    case 12:
        return HighByte(a.DisplayStart);
    case 13:
        return LowByte(a.DisplayStart);
    case 14:
        return HighByte(a.CursorAddress);
    case 15:
        return LowByte(a.CursorAddress);
    // The index is stored unchecked, so the remaining registers read as 0 here and are ignored by
    // CrtcWrite.
    default:
        return 0;
    }
}

// The inverse of SyncDisplayedCursor, for guests that program the CRTC directly. It updates the
// adapter's cursor only, not the position saved in the BIOS data area.
void CursorFromAddress(Video& v) {
    VideoAdapter& a = v.Adapter;
    const int d = int(a.CursorAddress) * 2 - int(ReadBiosWord(v.Memory, BDA_PAGE_OFFSET));
    const int rowBytes = a.Columns * 2;
    if (d < 0) {
        // Before the active page: nowhere on the screen.
        a.CursorRow = 0xFF;
        a.CursorColumn = 0xFF;
        return;
    }
    // Address 2213 with 80 columns and page offset 1000h gives d = 4426 - 4096 = 330, so row 2,
    // column 5. The cap matters for large addresses, where row 256 would otherwise wrap to row 0
    // and appear on screen.
    a.CursorRow = uint8_t(std::min(d / rowBytes, 0xFF));
    a.CursorColumn = uint8_t((d % rowBytes) / 2);
}

void CrtcWrite(Video& v, uint8_t value) {
    VideoAdapter& a = v.Adapter;
    switch (a.CrtcIndex) {
    case 10:
        a.CursorStart = value;
        break;
    case 11:
        a.CursorEnd = value;
        break;
    case 12:
        // Each write replaces one half and keeps the other, so between a guest's two writes the
        // address is a mix of old and new. A new display start shifts every visible cell, hence
        // the full redraw.
        SetHighByte(a.DisplayStart, value);
        a.FullRedrawPending = true;
        break;
    case 13:
        SetLowByte(a.DisplayStart, value);
        a.FullRedrawPending = true;
        break;
    case 14:
        // The position is worked out after either half, so a guest that changes just one byte
        // still moves the cursor.
        SetHighByte(a.CursorAddress, value);
        CursorFromAddress(v);
        break;
    case 15:
        SetLowByte(a.CursorAddress, value);
        CursorFromAddress(v);
        break;
    default:
        break;
    }
}

// Inverts the ModeControl column of VIDEO_MODES: bit 1 means graphics, bit 4 the 640-pixel mode,
// bit 0 80-column text, and bit 2 tells apart modes 4 and 5, 2 and 3, or 0 and 1. For example 29h
// gives 3 and 1Eh gives 6.
uint8_t DecodeModeControl(uint8_t value) {
    if (value & 0x02) return (value & 0x10) ? 6 : (value & 0x04) ? 5 : 4;
    if (value & 0x01) return (value & 0x04) ? 2 : 3;
    return (value & 0x04) ? 0 : 1;
}

} // namespace

// --- public operations -------------------------------------------------------
uint8_t ReadGraphicsCharacter(const Video& v, uint8_t row, uint8_t column) {
    // Read the cell back as a pattern, a pixel counting as set when non-zero.
    std::array<uint8_t, 8> pattern{};
    for (int j = 0; j < 8; ++j) {
        const uint32_t at = GraphicsCellByte(v, row, column, j);
        if (v.Adapter.Mode == 6) {
            pattern[j] = VramRead(v, at);
        } else {
            // Undoes the widening: a word of 8800h has non-zero pixels 0 and 2, which gives
            // pattern A0h whatever colour was used.
            const uint16_t w = uint16_t(VramRead(v, at) << 8 | VramRead(v, at + 1));
            for (int i = 0; i < 8; ++i)
                if ((w >> (14 - 2 * i)) & 3) pattern[j] |= uint8_t(0x80 >> i);
        }
    }
    // The lowest code wins when glyphs share a pattern, and 0 is returned when none matches, as
    // with a cell holding other drawings.
    for (int ch = 0; ch < 256; ++ch)
        if (GraphicsGlyph(v, uint8_t(ch)) == pattern) return uint8_t(ch);
    return 0;
}

void SelectActivePalette(Video& v) {
    VideoAdapter& a = v.Adapter;
    const uint8_t cs = a.ColourSelect;
    int index;
    // Bit 2 of mode control takes precedence and leaves only the intensity bit to choose between
    // palettes 4 and 5. Otherwise bits 5 and 4 of colour select form the index: 30h gives 3.
    // ModeControl must therefore be set before this is called.
    if (a.ModeControl & 0x04)
        index = (cs & 0x10) ? 5 : 4;
    else
        index = ((cs & 0x20) ? 2 : 0) + ((cs & 0x10) ? 1 : 0);
    a.ActivePalette = FOUR_COLOUR_PALETTES[index];
    a.ActivePalette[0] = cs & 0x0F;
    a.FullRedrawPending = true;
}

// Makes a page the displayed one and restores its own cursor. Pages the current mode does not have
// are ignored.
void SelectActivePage(Video& v, uint8_t page) {
    VideoAdapter& a = v.Adapter;
    if (page >= a.PageCount()) return;
    WriteBiosByte(v.Memory, BDA_ACTIVE_PAGE, page);
    // The BIOS data area holds bytes and DisplayStart holds characters: page 2 of mode 3 is 2000h
    // and 1000h. The offset has to be written before the cursor is synchronised, which reads it
    // back.
    const uint16_t offset = uint16_t(page * a.ModeInfo().PageSize);
    WriteBiosWord(v.Memory, BDA_PAGE_OFFSET, offset);
    a.DisplayStart = offset / 2;
    SyncDisplayedCursor(v, PageCursor(v, page));
    a.FullRedrawPending = true;
}

// Performs a complete mode set: clears the window, resets palette, cursors and page, and rewrites
// the BIOS data area. Mode numbers above 6 are ignored.
void SetVideoMode(Video& v, uint8_t mode) {
    if (mode > 6) return;
    VideoAdapter& a = v.Adapter;
    const VideoModeInfo& info = VIDEO_MODES[mode];
    // Compared before a.Mode is overwritten; it decides below whether the renderers are set up
    // again or the output is merely notified.
    const bool changed = mode != a.Mode;
    WriteBiosByte(v.Memory, BDA_VIDEO_MODE, mode);
    a.Mode = mode;

    // Cleared even when the mode stays the same: text gets spaces with attribute 07h, graphics
    // zeros. No ranges are recorded, as the full redraw requested below covers the window.
    for (uint32_t b = 0; b < VIDEO_WINDOW_SIZE; b += 2) {
        v.Window[b] = info.Text ? 0x20 : 0;
        v.Window[b + 1] = info.Text ? 0x07 : 0;
    }
    a.ModeControl = info.ModeControl;
    WriteBiosByte(v.Memory, BDA_MODE_CONTROL, info.ModeControl);
    a.Columns = info.Columns;
    a.ColourSelect = info.ColourSelect;
    WriteBiosByte(v.Memory, BDA_COLOUR_SELECT, info.ColourSelect);
    SelectActivePalette(v);

    // Clears the cursor words of all eight pages, so the SelectActivePage call below finds page 0
    // at row 0, column 0.
    for (uint32_t i = 0; i < 16; ++i)
        WriteBiosByte(v.Memory, BDA_CURSOR_POS + i, 0);
    a.CursorStart = 6;
    a.CursorEnd = 7;
    WriteBiosByte(v.Memory, BDA_CURSOR_END, 0x07);
    WriteBiosByte(v.Memory, BDA_CURSOR_START, 0x06);

    WriteBiosWord(v.Memory, BDA_COLUMNS, info.Columns);
    WriteBiosByte(v.Memory, BDA_ROWS_MINUS_ONE, 24);
    WriteBiosWord(v.Memory, BDA_PAGE_SIZE, info.PageSize);
    WriteBiosByte(v.Memory, BDA_CHAR_HEIGHT, 8);

    a.AdapterOwnsScreen = true;
    if (changed)
        ApplyVideoMode(v, true);
    else
        v.Output->OnVideoModeSet();

    v.Links->InstallRefreshTick();
    SelectActivePage(v, 0);
    ResetDirtyBounds(v.Render);
}

// Clips the window to the screen and passes the scroll to the text or graphics routine. An empty
// window does nothing.
void ScrollWindow(Video& v, bool up, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                  uint8_t bottom, uint8_t right) {
    bottom = std::min<uint8_t>(bottom, 24);
    right = std::min<uint8_t>(right, uint8_t(v.Adapter.Columns - 1));
    if (top > bottom || left > right) return;
    int n = lines;
    // Zero, or a count reaching the height, clears the window. For rows 5 to 10, a count of 5
    // keeps one row, while 0, 6 or more become 6.
    if (n == 0 || n > bottom - top) n = bottom - top + 1;
    if (v.Adapter.TextMode())
        ScrollText(v, up, n, attribute, top, left, bottom, right);
    else
        ScrollGraphics(v, up, n, attribute, top, left, bottom, right);
}

// Prints text with control codes, wrapping at the right edge. Without WRITE_UPDATE_CURSOR the
// position advances only locally and line feeds are ignored.
void WriteVideoString(Video& v, uint8_t page, uint8_t row, uint8_t column,
                      std::span<const uint8_t> text, uint8_t attribute, uint8_t flags) {
    const bool pairs = flags & WRITE_WITH_ATTRIBUTES;
    const bool update = flags & WRITE_UPDATE_CURSOR;
    const uint8_t columns = v.Adapter.Columns;
    Position p{row, column};
    // Past the bottom row the whole screen moves up one line, filled with the
    // attribute found at the new position (blank in graphics modes).
    auto newLine = [&](uint8_t fillColumn) {
        if (++p.Row > 24) {
            p.Row = 24;
            // The attribute is read before the scroll, while the bottom row still holds its old
            // cells.
            const uint8_t fill =
                v.Adapter.TextMode() ? VramRead(v, CellOffset(v, 24, fillColumn) + 1) : 0;
            ScrollWindow(v, true, 1, fill, 0, 0, 24, uint8_t(columns - 1));
        }
    };
    for (size_t i = 0; i < text.size(); i += pairs ? 2 : 1) {
        const uint8_t c = text[i];
        // With pairs, each character is followed by its attribute; if the last one lacks it, the
        // common attribute is used.
        const uint8_t own = pairs && i + 1 < text.size() ? text[i + 1] : attribute;
        switch (c) {
        case 0x07:
            v.Links->Beep();
            break;
        case 0x08:
            if (p.Column > 0) --p.Column;
            break;
        case 0x0D:
            p.Column = 0;
            break;
        case 0x0A:
            // A line feed keeps the column; only a carriage return resets it.
            if (update) newLine(p.Column);
            break;
        default: {
            // Attributes supplied with the text win over the request to keep those on the screen.
            const bool keep = (flags & WRITE_CHARACTERS_ONLY) && !pairs;
            PutGlyph(v, p, c, keep ? nullptr : &own, own);
            // After a character at row 24, column 79 of an 80-column screen, the position becomes
            // row 24, column 0 and the screen has moved up one line.
            if (++p.Column >= columns) {
                p.Column = 0;
                newLine(0);
            }
            break;
        }
        }
        if (update) SetPageCursor(v, page, p);
    }
}

// Prints host text at the active page's cursor, up to the first NUL if there is one. Does nothing
// before InitVideo has set the window.
void WriteBootString(Video& v, std::string_view text, uint8_t attribute) {
    if (!v.Window) return;
    const size_t end = std::min(text.find('\0'), text.size());
    const uint8_t page = ReadBiosByte(v.Memory, BDA_ACTIVE_PAGE);
    const Position p = PageCursor(v, page);
    uint8_t flags = WRITE_UPDATE_CURSOR;
    // Existing attributes are kept only once the adapter owns a text screen; until then the given
    // attribute is written.
    if (v.Adapter.AdapterOwnsScreen && v.Adapter.TextMode()) flags |= WRITE_CHARACTERS_ONLY;
    WriteVideoString(v, page, p.Row, p.Column, {reinterpret_cast<const uint8_t*>(text.data()), end},
                     attribute, flags);
}

// Names the guest memory the video services may store into, the video window and the 256 bytes of
// the BIOS data area, whichever function is called.
ServiceStores VideoServiceStores(const CpuState&) {
    static constexpr std::array<GuestArea, 2> AREAS = {
        GuestArea{uint16_t(VIDEO_WINDOW_START >> 4), 0, VIDEO_WINDOW_SIZE},
        GuestArea{uint16_t(BIOS_DATA_AREA >> 4), 0, 0x100},
    };
    return {false, AREAS};
}

void VideoService(Video& v, CpuState& c) {
    if (!v.Window) return;
    const uint8_t function = c.AH();
    // Function numbers from 14h up return with the registers untouched.
    if (function < INT10_FUNCTIONS.size()) INT10_FUNCTIONS[function](v, c);
}

uint8_t VideoPortRead(Video& v, uint16_t port) {
    VideoAdapter& a = v.Adapter;
    switch (port) {
    case CRTC_INDEX_PORT:
    case CRTC_INDEX_MIRROR_PORT:
        return a.CrtcIndex;
    case CRTC_DATA_PORT:
    case CRTC_DATA_MIRROR_PORT:
        return CrtcRead(a);
    case MODE_CONTROL_PORT:
        return a.ModeControl;
    case COLOUR_SELECT_PORT:
        return a.ColourSelect;
    case STATUS_PORT:
        // The flipped value is both stored and returned, so reads from the initial 14h give 1Dh,
        // then 14h, and so on.
        return a.StatusLatch ^= STATUS_RETRACE_BITS;
    default:
        return 0xFF;
    }
}

void VideoPortWrite(Video& v, uint16_t port, uint8_t value) {
    VideoAdapter& a = v.Adapter;
    switch (port) {
    case CRTC_INDEX_PORT:
    case CRTC_INDEX_MIRROR_PORT:
        a.CrtcIndex = value;
        break;
    case CRTC_DATA_PORT:
    case CRTC_DATA_MIRROR_PORT:
        CrtcWrite(v, value);
        break;
    case MODE_CONTROL_PORT: {
        // Unlike SetVideoMode, a port write leaves the window contents and the BIOS data area
        // alone, so a guest can switch modes without losing its picture.
        a.ModeControl = value;
        const uint8_t mode = DecodeModeControl(value);
        if (mode != a.Mode) {
            a.Mode = mode;
            a.Columns = VIDEO_MODES[mode].Columns;
            ApplyVideoMode(v, true);
        } else {
            v.Output->OnVideoModeSet();
        }
        break;
    }
    case COLOUR_SELECT_PORT:
        a.ColourSelect = value;
        SelectActivePalette(v);
        break;
    case STATUS_PORT:
        a.StatusLatch = value;
        break;
    default:
        break;
    }
}

// Attaches the video state to guest memory and brings it up in mode 3. Returns false without
// memory or when the video ROM cannot be placed.
bool InitVideo(Video& v, uint8_t* memory) {
    if (!memory) return false;
    v.Memory = memory;
    // Both pointers come first, since the BIOS data writes and the mode set below go through them.
    v.Window = memory + VIDEO_WINDOW_START;
    v.Adapter.CrtcIndex = 0;
    v.Adapter.StatusLatch = 0x14;
    WriteBiosWord(v.Memory, BDA_EQUIPMENT, uint16_t(ReadBiosWord(v.Memory, BDA_EQUIPMENT) | 0x20));
    WriteBiosWord(v.Memory, BDA_CRTC_BASE, CRTC_INDEX_PORT);
    if (!PlaceVideoRom(memory, v.Fonts)) return false;
    // The display configuration already made 3 the current mode, so the mode
    // set below does not apply it; bring the renderers in line first.
    ApplyVideoMode(v, false);
    SetVideoMode(v, 3);
    v.Links->InstallRefreshTick();
    v.Adapter.AdapterOwnsScreen = true;
    v.Adapter.FullRedrawPending = true;
    return true;
}

void ReadPaletteEntryService(Video& v, CpuState& c) {
    c.BX = v.Palette.Map[c.AL() & 0x0F];
}

void WritePaletteEntryService(Video& v, CpuState& c) {
    const int depth = v.Palette.Depth;
    // Cuts the entry to what the depth can express: at depth 2, a BL of 0Eh is stored as 2. Only
    // the low four bits of AL select the entry.
    const uint8_t mask = depth == 1 ? 0x01 : depth == 2 ? 0x03 : 0x0F;
    v.Palette.Map[c.AL() & 0x0F] = c.BL() & mask;
    MachineLockGuard guard(*v.Lock);
    DisplayTick(v, true);
}

} // namespace vemlo
