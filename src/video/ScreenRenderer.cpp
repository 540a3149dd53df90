/*
 * Keeps the display surface in step with the video window. MarkVideoDirty records written byte
 * ranges, FlushVideoUpdates draws them through the Cell or Byte function pointer, and DisplayTick
 * hands the collected DirtyBounds to the output and blinks the cursor. All state lives in Video.
 * The two pointers depend on surface, depth, mode, cell width and screen height, so
 * SelectRenderers has to run after those are changed.
 */
#include "video/ScreenRenderer.h"

#include <algorithm>
#include <cstring>

namespace vemlo {

namespace {

// The quotient is the room per column: 640 pixels give 8, 480 give 6 and 320 give 4.
int CellWidth80From(int w) {
    const int q = w / 80;
    return q < 4 ? 6 : q < 6 ? 4 : q < 8 ? 6 : 8;
}

// For 40 columns, 640 pixels give 16, 480 give 12 and 320 give 8.
int CellWidth40From(int w) {
    const int q = w / 40;
    return q < 8 ? 6 : q < 12 ? 8 : q < 16 ? 12 : 16;
}

bool IsWideCell(int width) {
    return width >= 12;
}

void SetTextScreen(RendererState& r, int columns) {
    r.ScreenWidth = columns * r.CellWidth;
    r.ScreenHeight = 25 * r.CellHeight;
}

// Drops the slot of the same kind as the new width when it was built for another.
void ReleaseMismatchedCache(RendererState& r) {
    // Widths 12 and 16 are drawn from the 6 and 8 pixel fonts. The slot of the other kind is left
    // alone, so a change between 8 and 16 wide cells keeps both caches.
    std::unique_ptr<GlyphCache>& slot = IsWideCell(r.CellWidth) ? r.WideSlot : r.NarrowSlot;
    const int font = r.CellWidth == 12 ? 6 : r.CellWidth == 16 ? 8 : r.CellWidth;
    if (slot && slot->GlyphWidth != font) slot.reset();
}

uint32_t PageBytes(const VideoAdapter& a) {
    return a.ModeInfo().PageSize;
}

void RenderTextRange(Video& video, uint32_t offset, uint32_t length) {
    const VideoAdapter& a = video.Adapter;
    RendererState& r = video.Render;
    const uint32_t pageStart = uint32_t(a.DisplayStart) * 2;
    const uint32_t pageEnd = std::min<uint32_t>(pageStart + PageBytes(a), VIDEO_WINDOW_SIZE);
    const uint32_t rowBytes = a.Columns * 2u;
    // A cell is a character byte and an attribute byte, and a write to either redraws both. Offset
    // 5 with length 1 becomes offset 4 with length 2.
    if (offset & 1) {
        --offset;
        ++length;
    }
    if (length & 1) ++length;
    const uint32_t end = std::min(offset + length, pageEnd);
    for (uint32_t b = std::max(offset, pageStart); b < end; b += 2) {
        const uint32_t rel = b - pageStart;
        const int x = int((rel % rowBytes) / 2) * r.CellWidth;
        const int y = int(rel / rowBytes) * r.CellHeight;
        // A page may hold more bytes than 25 rows need; cells below the last row are dropped here.
        if (x < r.ScreenWidth && y < r.ScreenHeight) r.Cell(video, video.Window + b, x, y);
    }
}

void RenderGraphicsRange(Video& video, uint32_t offset, uint32_t length) {
    RendererState& r = video.Render;
    // A byte covers 8 pixels in mode 6 and 4 in modes 4 and 5, which stretching doubles to 8.
    const int perByte = (video.Adapter.Mode == 6 || r.StretchLores) ? 8 : 4;
    const uint32_t end = std::min<uint32_t>(offset + length, VIDEO_WINDOW_SIZE);
    for (uint32_t b = offset; b < end; ++b) {
        const bool odd = b >= 0x2000;
        const uint32_t o = odd ? b - 0x2000 : b;
        const int y = int(2 * (o / 80) + (odd ? 1 : 0));
        const int x = int(o % 80) * perByte;
        // The lines use 8000 bytes of each 8192-byte half; the rest computes to y >= 200 and is
        // skipped. y counts adapter lines, even when ScreenHeight is 400.
        if (x < r.ScreenWidth && y < 200) r.Byte(video, video.Window + b, x, y);
    }
}

void RenderCursorCell(Video& video) {
    const VideoAdapter& a = video.Adapter;
    RendererState& r = video.Render;
    if (!r.Cell || !video.Window) return;
    // Uses the place where the cursor was last drawn, since the adapter's cursor may have moved
    // on.
    const uint32_t b = uint32_t(a.DisplayStart) * 2 +
                       (uint32_t(r.CursorDrawnRow) * a.Columns + r.CursorDrawnColumn) * 2;
    if (b + 1 >= VIDEO_WINDOW_SIZE) return;
    r.Cell(video, video.Window + b, r.CursorDrawnColumn * r.CellWidth,
           r.CursorDrawnRow * r.CellHeight);
}

} // namespace

bool DirtyBoundsEmpty(const RendererState& r) {
    return r.DirtyBounds.Left >= r.DirtyBounds.Right || r.DirtyBounds.Top >= r.DirtyBounds.Bottom;
}

void ResetDirtyBounds(RendererState& r) {
    // The empty state is inside out, so the first min and max in WidenDirtyBounds take over the
    // new area exactly.
    r.DirtyBounds = {r.SurfaceWidth, r.SurfaceHeight, 0, 0};
}

void WidenDirtyBounds(Video& video, const Rect& area) {
    if (!video.Output->ShowsChanges()) return;
    Rect& d = video.Render.DirtyBounds;
    d.Left = std::min(d.Left, area.Left);
    d.Top = std::min(d.Top, area.Top);
    d.Right = std::max(d.Right, area.Right);
    d.Bottom = std::max(d.Bottom, area.Bottom);
}

void ConfigureCellGeometry(Video& video, int w, int h) {
    RendererState& r = video.Render;
    r.CellWidth80 = CellWidth80From(w);
    r.CellWidth40 = CellWidth40From(w);
    // k is the number of whole 200-line units. A height of 480 gives 240 / 9 = 26 rows, enough for
    // 9-line cells; 400 gives 200 / 9 = 22, so cells get 8 lines.
    const int k = std::max(h / 200, 1);
    r.CellHeight = (h / k) / 9 >= 25 ? 9 : 8;
    // Only an even number of units doubles: 400 does, 600 does not.
    r.DoubleHeight = h >= 400 && (h / 200) % 2 == 0;
    video.Dirty.Clear();
    video.Adapter.Mode = 3;
    video.Adapter.Columns = 80;
}

bool AttachSurface(Video& video, uint8_t* buffer, int width, int height, int depth, int stride) {
    if (!buffer || width < 240 || height < 200 || depth > 16 || depth < 1 || stride <= 0)
        return false;
    MachineLockGuard guard(*video.Lock);
    RendererState& r = video.Render;
    // Cached masks are expanded for one depth and are of no use at another.
    if (r.Depth != depth) ReleaseGlyphCaches(video);
    r.Surface = buffer;
    r.SurfaceWidth = width;
    r.SurfaceHeight = height;
    r.Depth = depth;
    r.Stride = stride;
    video.Palette.Depth = depth;
    ResetDirtyBounds(r);
    // Applies the doubling for DoubleHeight. Once the height is 16 or 18 this call is ignored, so
    // attaching again does not double it twice.
    SetCellHeight(video, r.CellHeight);
    SelectRenderers(video);
    video.Adapter.FullRedrawPending = true;
    return true;
}

void DetachSurface(Video& video) {
    video.Render.Surface = nullptr;
    ReleaseGlyphCaches(video);
    // With no surface this sets both renderers to null, and later flushes draw nothing.
    SelectRenderers(video);
}

void ReleaseGlyphCaches(Video& video) {
    video.Render.NarrowSlot.reset();
    video.Render.WideSlot.reset();
}

void ApplyVideoMode(Video& video, bool redraw) {
    VideoAdapter& a = video.Adapter;
    RendererState& r = video.Render;
    switch (a.Mode) {
    case 0:
    case 1:
    case 2:
    case 3: {
        const int candidate = a.Mode <= 1 ? r.CellWidth40 : r.CellWidth80;
        if (r.CellWidth != candidate) {
            r.CellWidth = candidate;
            ReleaseMismatchedCache(r);
        }
        SetTextScreen(r, a.Mode <= 1 ? 40 : 80);
        // The slack is the gap in bytes that MarkVideoDirty may bridge: one whole cell in text,
        // one byte in graphics.
        video.Dirty.MergeSlack = 2;
        break;
    }
    case 4:
    case 5:
        r.ScreenWidth = r.StretchLores ? 640 : 320;
        r.ScreenHeight = r.StretchLores && r.DoubleHeight ? 400 : 200;
        video.Dirty.MergeSlack = 1;
        break;
    default:
        r.ScreenWidth = 640;
        r.ScreenHeight = r.DoubleHeight ? 400 : 200;
        video.Dirty.MergeSlack = 1;
        break;
    }
    // Must follow the size changes above, because the renderer choice tests ScreenHeight and
    // CellWidth.
    SelectRenderers(video);
    if (redraw) {
        video.Output->OnVideoModeSet();
        ClearSurface(video, true);
        a.FullRedrawPending = true;
    }
}

void SetCellWidth(Video& video, int width) {
    RendererState& r = video.Render;
    const VideoAdapter& a = video.Adapter;
    if (width == 0) width = a.Columns == 40 ? r.CellWidth40 : r.CellWidth80;
    if (width == r.CellWidth) return;
    r.CellWidth = width;
    SetTextScreen(r, a.Columns);
    ReleaseMismatchedCache(r);
    SelectRenderers(video);
}

void SetCellHeight(Video& video, int height) {
    RendererState& r = video.Render;
    if (height != 8 && height != 9) return;
    if (r.DoubleHeight) height *= 2;
    if (height == r.CellHeight) return;
    r.CellHeight = height;
    r.ScreenHeight = 25 * height;
    // Glyphs are built for a fixed number of rows, so both slots go.
    ReleaseGlyphCaches(video);
}

void SelectRenderers(Video& video) {
    RendererState& r = video.Render;
    if (!r.Surface) {
        r.Cell = nullptr;
        r.Byte = nullptr;
        return;
    }
    // Chosen in graphics modes too; the flush decides by mode which pointer it uses. The result is
    // null for a width or depth without a renderer.
    r.Cell = TextRendererFor(r.CellWidth, r.Depth);
    switch (video.Adapter.Mode) {
    case 4:
    case 5: {
        LoresLayout layout = LoresLayout::FourPixels;
        if (r.StretchLores)
            layout = LoresLayout::Stretched;
        else if (r.Depth == 2 && r.UseDirectLores)
            layout = LoresLayout::Direct;
        // A ScreenHeight of 400 is what marks doubled rows here and in mode 6.
        r.Byte = LoresRendererFor(r.Depth, layout, r.ScreenHeight == 400);
        break;
    }
    case 6:
        r.Byte = HiresRendererFor(r.Depth, r.ScreenHeight == 400);
        break;
    default:
        r.Byte = nullptr;
        break;
    }
}

void ClearSurface(Video& video, bool publish) {
    RendererState& r = video.Render;
    if (!r.Surface) return;
    const uint16_t background = video.Palette.Map[0];
    const Rect whole{0, 0, r.SurfaceWidth, r.SurfaceHeight};
    if (video.Output->MovesPixels()) {
        video.Output->FillArea(whole, background);
    } else {
        // One byte holds several pixels below depth 8: value 3 at depth 4 fills with 0x33.
        const uint8_t fill = ReplicatePixel(background, r.Depth);
        const size_t rowBytes = size_t(r.SurfaceWidth) * r.Depth / 8;
        // Goes row by row because the stride may be longer than the visible bytes, which alone are
        // cleared.
        for (int y = 0; y < r.SurfaceHeight; ++y)
            std::memset(r.Surface + size_t(y) * r.Stride, fill, rowBytes);
    }
    if (!video.Output->ShowsChanges()) return;
    if (publish) {
        video.Output->InvalidateArea(whole);
        ResetDirtyBounds(r);
    } else {
        // Left for the next tick to publish, together with whatever is drawn until then.
        r.DirtyBounds = whole;
    }
}

void FlushVideoUpdates(Video& video) {
    VideoAdapter& a = video.Adapter;
    DirtyRangeList& list = video.Dirty;
    if (a.FullRedrawPending) {
        video.Output->OnFullRedraw();
        // One range over the page replaces the recorded ones, which it makes redundant. Graphics
        // modes start at 0 whatever DisplayStart is.
        list.Last = 0;
        list.Entries[0] = {uint16_t(a.TextMode() ? a.DisplayStart * 2 : 0), uint16_t(PageBytes(a))};
        a.FullRedrawPending = false;
    }
    const bool text = a.TextMode();
    const bool drawable = video.Window && (text ? video.Render.Cell : video.Render.Byte);
    if (drawable && !list.Empty()) {
        for (int i = 0; i <= list.Last; ++i) {
            const DirtyRange& range = list.Entries[i];
            if (text)
                RenderTextRange(video, range.Offset, range.Length);
            else
                RenderGraphicsRange(video, range.Offset, range.Length);
        }
    }
    // Ranges are dropped even when nothing could be drawn; AttachSurface requests a full redraw to
    // make up for it.
    list.Clear();
}

void DisplayTick(Video& video, bool force) {
    VideoAdapter& a = video.Adapter;
    RendererState& r = video.Render;
    if (force) a.FullRedrawPending = true;
    FlushVideoUpdates(video);
    if (video.Output->ShowsChanges() && !DirtyBoundsEmpty(r)) {
        video.Output->InvalidateArea(r.DirtyBounds);
        ResetDirtyBounds(r);
    }
    // A forced tick leaves the blink phase and its timer as they are.
    if (force || !a.TextMode()) return;
    const uint32_t now = video.Links->TickTime();
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFFB to 5 is 10
    // ticks.
    if (uint32_t(now - r.LastToggle) <= r.CursorBlinkTicks) return;
    if (r.CursorPhaseOn) {
        // A start line below the end line, or a position off the page, leaves the cursor undrawn,
        // but the phase still flips.
        if (video.Output->ShowsChanges() && a.CursorStart <= a.CursorEnd && a.CursorEnd < 8 &&
            a.CursorColumn < a.Columns && a.CursorRow < 25) {
            const int scale = r.CellHeight / 8;
            r.CursorDrawnColumn = a.CursorColumn;
            r.CursorDrawnRow = a.CursorRow;
            const int x = a.CursorColumn * r.CellWidth;
            const int y = a.CursorRow * r.CellHeight + a.CursorStart * scale;
            video.Output->DrawCursor(
                {x, y, x + r.CellWidth, y + (a.CursorEnd - a.CursorStart + 1) * scale});
        }
    } else if (video.Output->ShowsChanges()) {
        const int x = r.CursorDrawnColumn * r.CellWidth, y = r.CursorDrawnRow * r.CellHeight;
        // Publishing the whole cell again removes the cursor from where it was last drawn.
        video.Output->InvalidateArea({x, y, x + r.CellWidth, y + r.CellHeight});
    } else {
        RenderCursorCell(video);
    }
    r.LastToggle = now;
    r.CursorPhaseOn = !r.CursorPhaseOn;
}

void MarkVideoDirty(Video& video, const uint8_t* address, uint32_t count) {
    if (!video.Window || count == 0) return;
    video.Links->ScreenChanged();
    uint32_t offset = uint16_t(address - video.Window);
    // An offset up to one window size past the end is folded back into the window; anything
    // further is ignored.
    if (offset >= VIDEO_WINDOW_SIZE) offset -= VIDEO_WINDOW_SIZE;
    if (offset >= VIDEO_WINDOW_SIZE) return;
    count = std::min<uint32_t>(count, VIDEO_WINDOW_SIZE);
    DirtyRangeList& list = video.Dirty;
    DirtyRange& last = list.Entries[list.Last];
    // Only the newest range is extended, and only by writes at or after its start. With slack 2, a
    // range at 100 of length 2 takes in a 2-byte write at 104 and grows to length 6, gap included.
    if (offset >= last.Offset && offset - last.Offset <= uint32_t(last.Length) + list.MergeSlack) {
        const uint32_t end = offset - last.Offset + count;
        // A write inside the range must not shorten it.
        if (end > last.Length) last.Length = uint16_t(end);
        return;
    }
    if (!list.Empty()) {
        if (++list.Last == DirtyRangeList::CAPACITY)
            FlushVideoUpdates(video);
        else
            list.Entries[list.Last] = {};
    }
    list.Entries[list.Last] = {uint16_t(offset), uint16_t(count)};
}

} // namespace vemlo
