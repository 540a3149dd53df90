// DOS file-name patterns with "*" and "?", compared the way DOS compares
// them: both sides in the 11-character name-and-extension form, where "*"
// fills the rest of its field with "?" and "?" also matches the blank
// padding. So "*.*" matches every name, with or without an extension, and
// "*" only names without one.
#pragma once

#include <array>
#include <string_view>

namespace vemlo {

using FcbName = std::array<char, 11>;

// "NAME.EXT" (or a pattern) in capitals, blank-padded; "." and ".." as DOS
// keeps them. Characters beyond a field's length are dropped.
FcbName ToFcbName(std::string_view name);

bool MatchesFcbPattern(const FcbName& pattern, const FcbName& name);

// pattern against an 8.3 name.
bool MatchesDosPattern(std::string_view pattern, std::string_view shortName);

} // namespace vemlo
