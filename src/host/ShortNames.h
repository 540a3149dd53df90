// DOS 8.3 names for host names. A name that fits 8.3 is its own short name
// (in capitals); any other gets an alias such as "LONGNA~1.TXT". Aliases are
// derived from the directory's names alone, in sorted order, so the same
// directory contents always give the same aliases, and no two entries of a
// directory share a short name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// Letters, digits and the punctuation DOS accepts in names.
bool IsShortNameChar(char c);

// 1-8 name characters, optionally a dot and 1-3 more; any letter case.
bool FitsShortName(std::string_view name);

// Upper-case ASCII; other bytes unchanged.
std::string UpperAscii(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The short name of each of names (sorted, no "." or ".."), in the same order.
std::vector<std::string> AssignShortNames(const std::vector<std::string>& sortedNames);

} // namespace vemlo
