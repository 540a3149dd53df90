/*
 * Gives the files of a host directory unique DOS 8.3 names and converts names between host UTF-8
 * and code page 437. A host name is first converted to the code page; if it then fits 8.3 it keeps
 * its own name in capitals, otherwise it gets an alias built from two of its characters, a hash of
 * the whole name and a number. The number rises until the alias is free in that directory.
 * AliasTable carries the aliases that cannot be recomputed from the name alone over to the next
 * listing, so they stay the same while the directory changes.
 */
#include "host/ShortNames.h"

#include "host/Cp437.h"

#include <algorithm>
#include <cstdint>
#include <set>

namespace vemlo {

namespace {

constexpr std::string_view SHORT_NAME_PUNCTUATION = "!#$%&'()-@^_`{}~";
constexpr size_t BASE_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 3;

char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The capitals of codes 80h-A5h, as DOS's table for the PC set gives them.
// clang-format off
constexpr uint8_t HIGH_CAPITALS[] = {
    0x80, 0x9A, 'E',  'A',  0x8E, 'A',  0x8F, 0x80, 'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',  'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    'A',  'I',  'O',  'U',  0xA5, 0xA5,
};
// clang-format on
constexpr uint8_t FIRST_HIGH_LETTER = 0x80, LAST_HIGH_LETTER = 0xA5, SHARP_S = 0xE1;

bool IsHighLetter(uint8_t code) {
    return (code >= FIRST_HIGH_LETTER && code <= LAST_HIGH_LETTER) || code == SHARP_S;
}

// Works on code page bytes, not on UTF-8. E1h counts as a letter but lies outside the table, so it
// comes back unchanged.
char UpperDosChar(char c) {
    const uint8_t code = uint8_t(c);
    if (code >= FIRST_HIGH_LETTER && code <= LAST_HIGH_LETTER) {
        return char(HIGH_CAPITALS[code - FIRST_HIGH_LETTER]);
    }
    return UpperChar(c);
}

// The host name's ASCII as DOS can show it, blanks and dots dropped and
// anything else (a letter beyond ASCII included) as "_", as an alias needs.
std::string AliasPart(std::string_view part, size_t limit) {
    std::string out;
    for (char c : part) {
        if (out.size() == limit) break;
        const uint8_t code = uint8_t(c);
        if (c == ' ' || c == '.' || (code >= 0x80 && code < 0xC0)) continue; // UTF-8 tails
        // The test below 0x80 must come first: IsShortNameChar also accepts high code page bytes,
        // and a UTF-8 lead byte such as E1h would otherwise pass as a letter. With the tails
        // skipped above, each letter beyond ASCII gives a single "_".
        out += code < 0x80 && IsShortNameChar(c) ? UpperChar(c) : '_';
    }
    return out;
}

// The next character of UTF-8 text at at; 0 (and at unchanged) when the
// bytes there are no UTF-8.
char32_t NextUtf8(std::string_view text, size_t& at) {
    const uint8_t lead = uint8_t(text[at]);
    // The lead byte tells the length, and four-byte sequences are refused like malformed ones. C3
    // A9 has length 2: C3h leaves 3, shifted by 6 and joined with 29h it gives E9h. The caller
    // must pass at below the size of the text.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    char32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (size_t i = 1; i < length; ++i) {
        const uint8_t tail = uint8_t(text[at + i]);
        if ((tail >> 6) != 2) return 0;
        c = (c << 6) | (tail & 0x3F);
    }
    at += length;
    return c;
}

// FNV-1a, folded to 16 bits: the hash part of an alias.
uint16_t NameHash(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= uint8_t(c);
        hash *= 16777619u;
    }
    return uint16_t(hash ^ (hash >> 16));
}

// Two characters and four hash digits leave room for "~1" to "~9" in the eight of the base.
constexpr size_t PREFIX_LENGTH = 2;
constexpr size_t HASH_DIGITS = 4;

} // namespace

std::string DosNameToHost(std::string_view dosName) {
    std::string out;
    for (char c : dosName) {
        if (uint8_t(c) < 0x80) {
            out += c;
        } else {
            AppendCp437AsUtf8(out, uint8_t(c));
        }
    }
    return out;
}

std::optional<std::string> HostNameToDos(std::string_view hostName) {
    std::string out;
    for (size_t at = 0; at < hostName.size();) {
        const char32_t c = NextUtf8(hostName, at);
        if (c == 0) return std::nullopt;
        const uint8_t code = c < 0x80 ? uint8_t(c) : HighCp437Code(c);
        // A single character without a code makes the whole name unconvertible, so it will need an
        // alias.
        if (code == 0) return std::nullopt;
        out += char(code);
    }
    return out;
}

std::string UpperDos(std::string_view dosName) {
    std::string out(dosName);
    for (char& c : out)
        c = UpperDosChar(c);
    return out;
}

bool IsShortNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           IsHighLetter(uint8_t(c)) || SHORT_NAME_PUNCTUATION.find(c) != std::string_view::npos;
}

bool FitsShortName(std::string_view name) {
    // The split is at the first dot, so a second one lands in the extension and fails the
    // character check: "A.B.C" is refused. So are ".AB", for its empty base, and "AB.", for its
    // empty extension.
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

// Only ASCII letters are folded; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

std::string AliasCandidate(std::string_view longName, unsigned number) {
    // Leading dots are skipped so that ".profile" yields the stem "PR" rather than an empty stem
    // and an extension "PRO". Here the last dot splits the name, unlike in FitsShortName.
    const size_t start = longName.find_first_not_of('.');
    const std::string_view rest =
        start == std::string_view::npos ? std::string_view{} : longName.substr(start);
    const size_t dot = rest.rfind('.');
    std::string stem = AliasPart(rest.substr(0, dot), PREFIX_LENGTH);
    const std::string extension = dot == std::string_view::npos
                                      ? std::string{}
                                      : AliasPart(rest.substr(dot + 1), EXTENSION_LENGTH);
    constexpr char DIGITS[] = "0123456789ABCDEF";
    // Hashes the full name as given, case and leading dots included, so names that share their
    // first letters usually still differ.
    const uint16_t hash = NameHash(longName);
    for (int shift = 4 * (HASH_DIGITS - 1); shift >= 0; shift -= 4)
        stem += DIGITS[(hash >> shift) & 0xF];
    std::string tail(1, '~');
    tail += std::to_string(number);
    // The stem gives way to the number: "~1" leaves all six characters, "~10" only five. The min
    // keeps at least one character of the stem however long the number grows.
    std::string alias = stem.substr(0, BASE_LENGTH - std::min(tail.size(), BASE_LENGTH - 1));
    alias += tail;
    if (!extension.empty()) {
        alias += '.';
        alias += extension;
    }
    return alias;
}

std::vector<std::string> AssignShortNames(const std::vector<std::string>& sortedNames,
                                          RememberedAliases* remembered) {
    // An empty string marks a name still without a short name; the later passes skip the others.
    // Results keep the order of sortedNames.
    std::vector<std::string> shortNames(sortedNames.size());
    std::vector<bool> ownName(sortedNames.size());
    std::set<std::string> taken;
    // Names that fit claim themselves first, so an alias never takes the
    // name of a file that really has it. Of two that differ only in case,
    // the first keeps the name and the other gets an alias.
    for (size_t i = 0; i < sortedNames.size(); ++i) {
        const std::optional<std::string> dos = HostNameToDos(sortedNames[i]);
        if (!dos || !FitsShortName(*dos)) continue;
        std::string upper = UpperDos(*dos);
        if (taken.insert(upper).second) {
            shortNames[i] = std::move(upper);
            ownName[i] = true;
        }
    }
    // Aliases given before stay with their names.
    if (remembered) {
        for (size_t i = 0; i < sortedNames.size(); ++i) {
            if (!shortNames[i].empty()) continue;
            auto alias = remembered->find(sortedNames[i]);
            // A remembered alias is lost if a file now really has that name; the name then gets a
            // new alias in the last pass.
            if (alias != remembered->end() && taken.insert(alias->second).second) {
                shortNames[i] = alias->second;
            }
        }
    }
    for (size_t i = 0; i < sortedNames.size(); ++i) {
        if (!shortNames[i].empty()) continue;
        // Each number gives a different tail, so the loop moves on past any taken alias. On a
        // collision the earlier name in the list gets the lower number.
        for (unsigned number = 1; shortNames[i].empty(); ++number) {
            std::string candidate = AliasCandidate(sortedNames[i], number);
            if (taken.insert(candidate).second) shortNames[i] = std::move(candidate);
        }
    }
    if (remembered) {
        // The table is rebuilt from this listing, so names that have gone from the directory are
        // dropped. It may be cleared only now, after the remembered aliases were used.
        remembered->clear();
        // A first alias would come out the same again; only the others need
        // remembering, so the table stays as small as the collisions.
        for (size_t i = 0; i < sortedNames.size(); ++i) {
            if (!ownName[i] && shortNames[i] != AliasCandidate(sortedNames[i], 1))
                remembered->emplace(sortedNames[i], shortNames[i]);
        }
    }
    return shortNames;
}

std::vector<std::string> AliasTable::ShortNames(const std::string& directory,
                                                const std::vector<std::string>& sortedNames) {
    auto found = directories_.find(directory);
    if (found == directories_.end()) {
        RememberedAliases none;
        std::vector<std::string> shortNames = AssignShortNames(sortedNames, &none);
        // Only a directory with something to remember gets an entry.
        if (!none.empty()) directories_.emplace(directory, std::move(none));
        return shortNames;
    }
    std::vector<std::string> shortNames = AssignShortNames(sortedNames, &found->second);
    // The entry goes once its last remembered alias has gone.
    if (found->second.empty()) directories_.erase(found);
    return shortNames;
}

} // namespace vemlo
