// The emulated colour graphics adapter as the guest sees it: mode, CRTC
// registers, mode-control and colour-select values, and the active palette
// of the 320x200 modes.
#pragma once

#include <array>
#include <cstdint>

namespace vemlo {

inline constexpr uint32_t VIDEO_WINDOW_SIZE = 0x4000;

// The adapter's ports; the CRTC index and data ports answer at 3D6h and 3D7h too.
inline constexpr uint16_t CRTC_INDEX_PORT = 0x3D4;
inline constexpr uint16_t CRTC_DATA_PORT = 0x3D5;
inline constexpr uint16_t CRTC_INDEX_MIRROR_PORT = 0x3D6;
inline constexpr uint16_t CRTC_DATA_MIRROR_PORT = 0x3D7;
inline constexpr uint16_t MODE_CONTROL_PORT = 0x3D8;
inline constexpr uint16_t COLOUR_SELECT_PORT = 0x3D9;
inline constexpr uint16_t STATUS_PORT = 0x3DA;
// Each status read flips display enable (bit 0) and vertical retrace (bit 3),
// so a guest polling for either sees it come and go.
inline constexpr uint8_t STATUS_RETRACE_BITS = 0x09;

struct VideoModeInfo {
    bool Text;
    uint8_t Columns;
    uint8_t ModeControl;
    uint8_t ColourSelect;
    uint16_t PageSize;
};

// clang-format off
inline constexpr std::array<VideoModeInfo, 7> VIDEO_MODES = {{
    {true,  40, 0x2C, 0x00, 0x0800},
    {true,  40, 0x28, 0x00, 0x0800},
    {true,  80, 0x2D, 0x00, 0x1000},
    {true,  80, 0x29, 0x00, 0x1000},
    {false, 40, 0x2A, 0x20, 0x4000},
    {false, 40, 0x2E, 0x20, 0x4000},
    {false, 80, 0x1E, 0x20, 0x4000},
}};
// clang-format on
static_assert(VIDEO_MODES.size() == 7);

// The six four-colour palettes of modes 4 and 5; entry 0 is replaced by the
// background colour when a palette becomes active.
// clang-format off
inline constexpr std::array<std::array<uint8_t, 4>, 6> FOUR_COLOUR_PALETTES = {{
    {0, 2, 4, 6},
    {0, 10, 12, 14},
    {0, 3, 5, 7},
    {0, 11, 13, 15},
    {0, 3, 4, 7},
    {0, 11, 12, 15},
}};
// clang-format on
static_assert(FOUR_COLOUR_PALETTES.size() == 6);

struct VideoAdapter {
    uint8_t Mode = 0;
    uint8_t Columns = 80;
    uint8_t CrtcIndex = 0;
    uint8_t CursorStart = 6;
    uint8_t CursorEnd = 7;
    uint16_t DisplayStart = 0;  // character units
    uint16_t CursorAddress = 0; // character units
    uint8_t CursorRow = 0;
    uint8_t CursorColumn = 0;
    uint8_t ModeControl = 0;
    uint8_t ColourSelect = 0;
    uint8_t StatusLatch = 0x14;
    std::array<uint8_t, 4> ActivePalette = FOUR_COLOUR_PALETTES[0];
    bool FullRedrawPending = false;
    bool AdapterOwnsScreen = false;

    const VideoModeInfo& ModeInfo() const { return VIDEO_MODES[Mode < 7 ? Mode : 3]; }
    bool TextMode() const { return ModeInfo().Text; }
    int PageCount() const { return VIDEO_WINDOW_SIZE / ModeInfo().PageSize; }
};

} // namespace vemlo
