// DOS 8.3 names for host names. A name that fits 8.3 is its own short name
// (in capitals); any other gets an alias derived from the name itself: up to
// two of its characters, four hexadecimal digits of a hash of the whole name,
// "~" and a number, with the first three characters of its extension
// ("Long File Name.txt" -> "LO3A7F~1.TXT"). The number is 1 unless another
// name of the directory already holds that alias. So an alias never depends
// on what else the directory holds, and stays the same across restarts; an
// AliasTable remembers the aliases given, so that a later number, taken in
// the rare case of two names with the same hash, is kept too while its long
// name exists.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// DOS names are in the PC character set, host names in UTF-8: a host name
// that the set can spell ("Äpfel.txt") is shown under that spelling, and a
// name DOS gives is stored under its UTF-8 form. ASCII is the same in both.
std::string DosNameToHost(std::string_view dosName);
// nullopt when hostName is not UTF-8 or holds a character the set has not.
std::optional<std::string> HostNameToDos(std::string_view hostName);

// Capitals as DOS makes them in the PC character set: ASCII, and accented
// small letters to their capitals, or to the plain capital where the set
// has none ("é" to "E").
std::string UpperDos(std::string_view dosName);

// Letters (the PC set's accented ones too), digits and the punctuation DOS
// accepts in names.
bool IsShortNameChar(char c);

// 1-8 name characters, optionally a dot and 1-3 more; any letter case. The
// name is in the PC character set.
bool FitsShortName(std::string_view name);

// Upper-case ASCII; other bytes unchanged.
std::string UpperAscii(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The alias of longName with the given number (1 for the first).
std::string AliasCandidate(std::string_view longName, unsigned number);

// Aliases given in one directory, by long name.
using RememberedAliases = std::map<std::string, std::string, std::less<>>;

// The short name of each of names (sorted, no "." or ".."), in the same order.
// Names that fit 8.3 claim themselves first, then the aliases in remembered
// whose long names are still there, then the rest take the lowest free
// number. remembered, when given, is left holding the aliases given with a
// number other than the first (the first comes out the same any time).
std::vector<std::string> AssignShortNames(const std::vector<std::string>& sortedNames,
                                          RememberedAliases* remembered = nullptr);

// The later-numbered aliases given in each directory (by its real path)
// while the table lives; the entries of names that are gone are dropped at
// the next listing.
class AliasTable {
  public:
    std::vector<std::string> ShortNames(const std::string& directory,
                                        const std::vector<std::string>& sortedNames);

  private:
    std::map<std::string, RememberedAliases, std::less<>> directories_;
};

} // namespace vemlo
