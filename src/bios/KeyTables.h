// The keyboard's code tables: what each scan code types alone and with Shift,
// Ctrl or Alt; which key and shift keys a host character needs; and which
// host character stands for each guest character from 80h on.
#pragma once

#include <array>
#include <cstdint>

namespace vemlo {

struct ScanRow {
    uint8_t normal, shift, ctrl, alt; // NO_KEY: that combination gives no key
};
inline constexpr uint8_t NO_KEY = 0xFF;

// Rows for scan codes 00h-58h. For the function keys the bytes are extended
// codes, which go into the high byte of the key word.
extern const std::array<ScanRow, 89> SCAN_TABLE;

// Shift keys a character needs, in the high byte of a CHAR_SCAN_TABLE entry.
inline constexpr uint8_t NEEDS_RIGHT_SHIFT = 0x01;
inline constexpr uint8_t NEEDS_LEFT_SHIFT = 0x02;
inline constexpr uint8_t NEEDS_CTRL = 0x04;
inline constexpr uint8_t NEEDS_ALT = 0x08;

// By host character: low byte the scan code, high byte the shift keys; 0 = none.
extern const std::array<uint16_t, 256> CHAR_SCAN_TABLE;

// Entry i: the host character for guest character 80h + i, 0 where none is.
extern const std::array<uint16_t, 128> HIGH_CHAR_TABLE;

} // namespace vemlo
