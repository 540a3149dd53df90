#include "host/ShortNames.h"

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

// Replaces what DOS cannot show and drops blanks and dots, as an alias needs.
std::string AliasPart(std::string_view part, size_t limit) {
    std::string out;
    for (char c : part) {
        if (out.size() == limit) break;
        if (c == ' ' || c == '.') continue;
        out += IsShortNameChar(c) ? UpperChar(c) : '_';
    }
    return out;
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

constexpr size_t PREFIX_LENGTH = 2;
constexpr size_t HASH_DIGITS = 4;

} // namespace

bool IsShortNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           SHORT_NAME_PUNCTUATION.find(c) != std::string_view::npos;
}

bool FitsShortName(std::string_view name) {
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

std::string AliasCandidate(std::string_view longName, unsigned number) {
    const size_t start = longName.find_first_not_of('.');
    const std::string_view rest =
        start == std::string_view::npos ? std::string_view{} : longName.substr(start);
    const size_t dot = rest.rfind('.');
    std::string stem = AliasPart(rest.substr(0, dot), PREFIX_LENGTH);
    const std::string extension = dot == std::string_view::npos
                                      ? std::string{}
                                      : AliasPart(rest.substr(dot + 1), EXTENSION_LENGTH);
    constexpr char DIGITS[] = "0123456789ABCDEF";
    const uint16_t hash = NameHash(longName);
    for (int shift = 4 * (HASH_DIGITS - 1); shift >= 0; shift -= 4)
        stem += DIGITS[(hash >> shift) & 0xF];
    std::string tail(1, '~');
    tail += std::to_string(number);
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
    // Aliases given before stay with their names.
    if (remembered) {
        for (size_t i = 0; i < sortedNames.size(); ++i) {
            if (!shortNames[i].empty()) continue;
            auto alias = remembered->find(sortedNames[i]);
            if (alias != remembered->end() && taken.insert(alias->second).second) {
                shortNames[i] = alias->second;
            }
        }
    }
    for (size_t i = 0; i < sortedNames.size(); ++i) {
        if (!shortNames[i].empty()) continue;
        for (unsigned number = 1; shortNames[i].empty(); ++number) {
            std::string candidate = AliasCandidate(sortedNames[i], number);
            if (taken.insert(candidate).second) shortNames[i] = std::move(candidate);
        }
    }
    if (remembered) {
        remembered->clear();
        for (size_t i = 0; i < sortedNames.size(); ++i) {
            if (shortNames[i] != UpperAscii(sortedNames[i]))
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
        if (!none.empty()) directories_.emplace(directory, std::move(none));
        return shortNames;
    }
    std::vector<std::string> shortNames = AssignShortNames(sortedNames, &found->second);
    if (found->second.empty()) directories_.erase(found);
    return shortNames;
}

} // namespace vemlo
