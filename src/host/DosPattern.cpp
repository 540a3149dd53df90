/*
 * Turns names and patterns into fixed 11-character fields, so that matching is one comparison per
 * position without backtracking.
 */
#include "host/DosPattern.h"

namespace vemlo {

namespace {

constexpr size_t BASE_LENGTH = 8;

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void FillField(std::string_view part, char* field, size_t length) {
    for (size_t i = 0; i < length && i < part.size(); ++i) {
        if (part[i] == '*') {
            for (size_t j = i; j < length; ++j)
                field[j] = '?';
            return;
        }
        field[i] = Upper(part[i]);
    }
}

} // namespace

FcbName ToFcbName(std::string_view name) {
    FcbName out;
    out.fill(' ');
    // The split below would turn "." into all blanks and ".." into a single dot.
    if (name == "." || name == "..") {
        for (size_t i = 0; i < name.size(); ++i)
            out[i] = '.';
        return out;
    }
    // The last dot splits the name: A.B.C has base A.B and extension C.
    size_t dot = name.rfind('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    FillField(base, out.data(), BASE_LENGTH);
    FillField(extension, out.data() + BASE_LENGTH, out.size() - BASE_LENGTH);
    return out;
}

bool MatchesFcbPattern(const FcbName& pattern, const FcbName& name) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && Upper(pattern[i]) != Upper(name[i])) return false;
    }
    return true;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view shortName) {
    return MatchesFcbPattern(ToFcbName(pattern), ToFcbName(shortName));
}

} // namespace vemlo
