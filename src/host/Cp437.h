// The IBM PC character set as Unicode: used to turn the text screen and
// printed text into UTF-8, to type host text into the guest, to pick the
// glyphs of the built-in fonts from host bitmap fonts, and for the letters
// of DOS names on shared host folders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vemlo {

// Code 00h maps to a space (it is drawn blank), FFh to a no-break space.
extern const std::array<char32_t, 256> CP437_TO_UNICODE;

// Appends the UTF-8 form of one character code.
void AppendCp437AsUtf8(std::string& out, uint8_t code);

// The character code that shows a Unicode character; nullopt when none does.
// A space is 20h (not the blank 00h).
std::optional<uint8_t> UnicodeToCp437(char32_t character);

// The code 80h-FFh of a character that the set holds there; 0 for any other.
uint8_t HighCp437Code(char32_t c);

} // namespace vemlo
