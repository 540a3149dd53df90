/*
 * Finds font bytes in the resource table on first use and keeps a pointer to them in the font set.
 * The set owns no memory, so releasing a font only clears its pointer. RowFont and FontRecord both
 * go through LoadFont, and a failed load leaves the pointer null, so the next request tries again.
 */
#include "video/Fonts.h"

#include <algorithm>

namespace vemlo {

namespace {

const uint8_t** Slot(FontSet& fonts, uint16_t id) {
    switch (id) {
    case FONT_4X8:
        return &fonts.Rows4;
    case FONT_6X8:
        return &fonts.Rows6;
    case FONT_8X8:
        return &fonts.Rows8;
    case FONT_RECORD_8X8:
        return &fonts.Record8x8;
    case FONT_RECORD_10X11:
        return &fonts.Record10x11;
    case FONT_RECORD_16X12:
        return &fonts.Record16x12;
    default:
        return nullptr;
    }
}

// Sizes the loader insists on, so a damaged resource is never read past its end.
size_t ExpectedSize(uint16_t id) {
    // A record is two 2-byte sizes plus its rows: 4 + 8 = 12, 4 + 11 * 2 = 26, 4 + 12 * 2 = 28.
    // The row fonts are 256 * 8 = 2048.
    switch (id) {
    case FONT_RECORD_8X8:
        return 10 + 256 * 12;
    case FONT_RECORD_10X11:
        return 10 + 256 * 26;
    case FONT_RECORD_16X12:
        return 10 + 256 * 28;
    default:
        return 2048;
    }
}

// Holds for the record fonts only; FontRecord rejects other identifiers first.
size_t RecordSize(uint16_t id) {
    return (ExpectedSize(id) - 10) / 256;
}

} // namespace

std::span<const uint8_t> FindFontResource(uint16_t id) {
    for (const FontResource& r : ROM_FONT_RESOURCES)
        if (r.Id == id) return {r.Bytes, r.Size};
    return {};
}

bool LoadFont(FontSet& fonts, uint16_t id) {
    const uint8_t** slot = Slot(fonts, id);
    if (!slot) return false;
    if (*slot) return true;
    const std::span<const uint8_t> bytes = FindFontResource(id);
    // An unknown identifier gives an empty span, which fails here too.
    if (bytes.size() != ExpectedSize(id)) return false;
    *slot = bytes.data();
    return true;
}

void ReleaseFont(FontSet& fonts, uint16_t id) {
    if (const uint8_t** slot = Slot(fonts, id)) *slot = nullptr;
}

void ReleaseFonts(FontSet& fonts) {
    fonts = FontSet{};
}

const uint8_t* RowFont(FontSet& fonts, int glyphWidth) {
    const uint16_t id = glyphWidth == 4 ? FONT_4X8 : glyphWidth == 6 ? FONT_6X8 : FONT_8X8;
    // Other widths were given the 8x8 identifier above and are turned away here before it is used.
    if (glyphWidth != 4 && glyphWidth != 6 && glyphWidth != 8) return nullptr;
    return LoadFont(fonts, id) ? *Slot(fonts, id) : nullptr;
}

FontRecordView FontRecord(FontSet& fonts, uint16_t id, uint8_t character) {
    if (id != FONT_RECORD_8X8 && id != FONT_RECORD_10X11 && id != FONT_RECORD_16X12) return {};
    if (!LoadFont(fonts, id)) return {};
    const size_t size = RecordSize(id);
    // Records follow the header in character order: character 65 of the 8x8 font starts at 10 + 65
    // * 12 = 790.
    const uint8_t* record = *Slot(fonts, id) + 10 + character * size;
    FontRecordView view;
    view.Width = uint16_t(record[0] | record[1] << 8);
    view.Height = uint16_t(record[2] | record[3] << 8);
    // With two bytes a row, a 26-byte record holds at most (26 - 4) / 2 = 11 rows.
    const size_t rowBytes = view.Width > 8 ? 2 : 1;
    // A record claiming more rows than it holds is cut to what is there.
    const size_t rows = std::min<size_t>(view.Height, (size - 4) / rowBytes);
    view.Height = uint16_t(rows);
    view.Rows = {record + 4, rows * rowBytes};
    return view;
}

} // namespace vemlo
