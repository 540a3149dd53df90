/*
 * Gives a directory's names unique 8.3 names in two passes over one set of taken names: names that
 * already fit are claimed in capitals, then the rest get numbered aliases built from a cleaned
 * base and extension. The test for fitting and the cleaning use the same character check, so they
 * agree on what a name may hold. Results keep the index of their input, and its order decides who
 * gets the lower number.
 */
#include "host/ShortNames.h"

#include <set>

namespace vemlo {

namespace {

constexpr std::string_view SHORT_NAME_PUNCTUATION = "!#$%&'()-@^_`{}~";
constexpr size_t BASE_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 3;

char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Replaces what DOS cannot show and drops blanks and dots, as an alias needs.
std::string AliasPart(std::string_view part, size_t limit) {
    std::string out;
    for (char c : part) {
        // The limit counts characters kept, so skipped blanks and dots take up no room.
        if (out.size() == limit) break;
        if (c == ' ' || c == '.') continue;
        out += IsShortNameChar(c) ? UpperChar(c) : '_';
    }
    return out;
}

std::string MakeAlias(std::string_view name, const std::set<std::string>& taken) {
    // Leading dots do not start an extension: ".profile" has the base PROFILE and becomes
    // PROFIL~1.
    size_t start = name.find_first_not_of('.');
    std::string_view rest =
        start == std::string_view::npos ? std::string_view{} : name.substr(start);
    size_t dot = rest.rfind('.');
    std::string base = AliasPart(rest.substr(0, dot), BASE_LENGTH);
    std::string extension = dot == std::string_view::npos
                                ? std::string{}
                                : AliasPart(rest.substr(dot + 1), EXTENSION_LENGTH);
    // A name of nothing but dots and blanks still needs a base and becomes "_~1".
    if (base.empty()) base.push_back('_');
    for (unsigned n = 1;; ++n) {
        std::string tail = std::to_string(n);
        // The base gives way as the number grows, keeping base, tilde and number within 8
        // characters: LONGNAME gives LONGNA~1 and later LONGN~10.
        std::string candidate = base.substr(0, BASE_LENGTH - 1 - tail.size());
        candidate += '~';
        candidate += tail;
        if (!extension.empty()) {
            candidate += '.';
            candidate += extension;
        }
        if (!taken.count(candidate)) return candidate;
    }
}

} // namespace

bool IsShortNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           SHORT_NAME_PUNCTUATION.find(c) != std::string_view::npos;
}

bool FitsShortName(std::string_view name) {
    // Splitting at the first dot leaves a second one in the extension, where the character check
    // refuses it.
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > BASE_LENGTH || extension.size() > EXTENSION_LENGTH) {
        return false;
    }
    if (dot != std::string_view::npos && extension.empty()) return false;
    for (std::string_view part : {base, extension}) {
        for (char c : part) {
            if (!IsShortNameChar(c)) return false;
        }
    }
    return true;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = UpperChar(c);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

std::vector<std::string> AssignShortNames(const std::vector<std::string>& sortedNames) {
    std::vector<std::string> shortNames(sortedNames.size());
    std::set<std::string> taken;
    // Names that fit claim themselves first, so an alias never takes the
    // name of a file that really has it. Of two that differ only in case,
    // the first keeps the name and the other gets an alias.
    for (size_t i = 0; i < sortedNames.size(); ++i) {
        if (!FitsShortName(sortedNames[i])) continue;
        std::string upper = UpperAscii(sortedNames[i]);
        if (taken.insert(upper).second) shortNames[i] = std::move(upper);
    }
    for (size_t i = 0; i < sortedNames.size(); ++i) {
        // Empty means not yet named, since a name claimed in the first pass has at least one base
        // character.
        if (!shortNames[i].empty()) continue;
        shortNames[i] = MakeAlias(sortedNames[i], taken);
        taken.insert(shortNames[i]);
    }
    return shortNames;
}

} // namespace vemlo
