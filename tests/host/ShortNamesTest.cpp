// Which names fit 8.3, and the aliases of those that do not.
#include "host/ShortNames.h"

#include <gtest/gtest.h>

#include <set>

namespace vemlo {
namespace {

TEST(ShortNames, WhatFits) {
    const std::pair<const char*, bool> cases[] = {
        {"README.TXT", true},    {"readme.txt", true}, {"A", true},       {"ABCDEFGH.IJK", true},
        {"$X~1.{}", true},       {"ABCDEFGHI", false}, {"A.BCDE", false}, {"A.B.C", false},
        {".bashrc", false},      {"a b", false},       {"x.", false},     {"", false},
        {"\xC3\x9C.TXT", false}, {"A+B", false},       {".", false},
    };
    for (const auto& [name, fits] : cases)
        EXPECT_EQ(FitsShortName(name), fits) << name;
}

struct AliasCase {
    std::vector<std::string> names; // sorted, as a directory listing gives them
    std::vector<std::string> shortNames;
};

TEST(ShortNames, AliasesOfADirectory) {
    const AliasCase cases[] = {
        {{"LongFileName.txt"}, {"LONGFI~1.TXT"}},
        {{"longfilename1.txt", "longfilename2.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        // Names that only differ in case: the first keeps its name.
        {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
        // A real file with the alias's name keeps it; the alias moves on.
        {{"LONGFI~1.TXT", "LongFileName.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
        {{".bashrc"}, {"BASHRC~1"}},
        {{"a.b.c.d"}, {"ABC~1.D"}},
        {{"my file.html"}, {"MYFILE~1.HTM"}},
        {{"x+y=z"}, {"X_Y_Z~1"}},
        {{"..."}, {"_~1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssignShortNames(c.names), c.shortNames) << c.names.front();
    }
}

TEST(ShortNames, AliasesStayUniqueBeyondNine) {
    std::vector<std::string> names;
    for (int i = 10; i < 122; ++i)
        names.push_back("longname" + std::to_string(i) + ".txt");
    std::vector<std::string> shortNames = AssignShortNames(names);
    std::set<std::string> distinct(shortNames.begin(), shortNames.end());
    EXPECT_EQ(distinct.size(), names.size());
    for (const std::string& name : shortNames)
        EXPECT_TRUE(FitsShortName(name)) << name;
    EXPECT_EQ(shortNames[9], "LONGN~10.TXT");
    EXPECT_EQ(shortNames[111], "LONG~112.TXT");
}

} // namespace
} // namespace vemlo
