// The program's icons, drawn rather than stored, so that every size is sharp:
// 128, the large one (a PC: the monitor with the prompt on its screen over
// the system unit with its floppy slot), and 130, the small one (the same PC
// with fewer, bolder lines, legible at 16 pixels).
#pragma once

#include <QIcon>
#include <QImage>

#include <array>

namespace vemlo {

inline constexpr int ICON_LARGE = 128;
inline constexpr int ICON_SMALL = 130;
// The sizes a Linux desktop asks for; up to 24 pixels they show icon 130.
inline constexpr std::array<int, 8> ICON_SIZES = {16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr int ICON_SMALL_UP_TO = 24;

// Icon 128 or 130 drawn size x size pixels, on a transparent ground.
QImage DrawProgramIcon(int id, int size);

// Both icons in every size of ICON_SIZES, each size from the icon it uses.
QIcon ProgramIcon();

} // namespace vemlo
