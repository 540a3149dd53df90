// The IBM PC character set as Unicode: used to turn the text screen into
// UTF-8, to pick the glyphs of the built-in fonts from host bitmap fonts, and
// for the letters of DOS names on shared host folders.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vemlo {

// Code 00h maps to a space (it is drawn blank), FFh to a no-break space.
extern const std::array<char32_t, 256> CP437_TO_UNICODE;

// Appends the UTF-8 form of one character code.
void AppendCp437AsUtf8(std::string& out, uint8_t code);

// The code 80h-FFh of a character that the set holds there; 0 for any other.
uint8_t HighCp437Code(char32_t c);

} // namespace vemlo
