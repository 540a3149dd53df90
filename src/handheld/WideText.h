// Conversion between the handheld's UTF-16 strings and the UTF-8 strings the
// host side works in.
#pragma once

#include "handheld/HandheldTypes.h"

#include <string>
#include <string_view>

namespace vemlo {

// A null pointer reads as the empty string; unpaired surrogates become U+FFFD.
std::string NarrowFromWide(const WCHAR* text);
std::u16string WideFromNarrow(std::string_view text);

} // namespace vemlo
