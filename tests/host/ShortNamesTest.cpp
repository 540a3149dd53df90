// Which names fit 8.3, and the aliases of those that do not.
#include "host/ShortNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vemlo::test {
namespace {

TEST(ShortNames, WhatFits) {
    const std::pair<const char*, bool> cases[] = {
        {"README.TXT", true},
        {"readme.txt", true},
        {"A", true},
        {"ABCDEFGH.IJK", true},
        {"$X~1.{}", true},
        {"ABCDEFGHI", false},
        {"A.BCDE", false},
        {"A.B.C", false},
        {".bashrc", false},
        {"a b", false},
        {"x.", false},
        {"", false},
        {"\xC3\x9C.TXT", false},
        {"A+B", false},
        {".", false},
        {"\x8EPFEL.TXT", true},
        {"STRA\xE1"
         "E",
         true},
        {"\xB0.TXT", false},
    };
    for (const auto& [name, fits] : cases)
        EXPECT_EQ(FitsShortName(name), fits) << name;
}

TEST(ShortNames, NamesInThePcCharacterSet) {
    EXPECT_EQ(DosNameToHost("\x8EPFEL.TXT"), "ÄPFEL.TXT");
    EXPECT_EQ(DosNameToHost("STRA\xE1"
                            "E"),
              "STRAßE");
    EXPECT_EQ(HostNameToDos("Äpfel.txt"), "\x8Epfel.txt");
    EXPECT_EQ(HostNameToDos("日本.txt"), std::nullopt); // not in the set
    EXPECT_EQ(HostNameToDos("\xC3.txt"), std::nullopt); // not UTF-8
    EXPECT_EQ(UpperDos("\x84\x82\x87\xA4x"), "\x8E"
                                             "E\x80\xA5X");
    // Host names the set can spell keep their spelling; others get ASCII aliases.
    const std::vector<std::string> shortNames =
        AssignShortNames({"Élan.txt", "ärger.txt", "日本.txt"});
    EXPECT_EQ(shortNames[0], "\x90LAN.TXT");
    EXPECT_EQ(shortNames[1], "\x8ERGER.TXT");
    EXPECT_EQ(shortNames[2].substr(0, 2), "__");
    EXPECT_TRUE(FitsShortName(shortNames[2])) << shortNames[2];
}

struct AliasCase {
    std::vector<std::string> names; // sorted, as a directory listing gives them
    std::vector<std::string> shortNames;
};

TEST(ShortNames, AliasesOfADirectory) {
    const AliasCase cases[] = {
        {{"LongFileName.txt"}, {"LO161E~1.TXT"}},
        // Names that only differ in case: the first keeps its name.
        {{"README.TXT", "readme.txt"}, {"README.TXT", "RE5D2C~1.TXT"}},
        // A real file with the alias's name keeps it; the alias moves on.
        {{"LO161E~1.TXT", "LongFileName.txt"}, {"LO161E~1.TXT", "LO161E~2.TXT"}},
        {{".bashrc"}, {"BA68CA~1"}},
        {{"a.b.c.d"}, {"ABFF04~1.D"}},
        {{"my file.html"}, {"MY3691~1.HTM"}},
        {{"x+y=z"}, {"X_3137~1"}},
        {{"..."}, {"16DA~1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssignShortNames(c.names), c.shortNames) << c.names.front();
    }
}

TEST(ShortNames, AnAliasDependsOnItsNameAlone) {
    // Whatever else the directory holds, a name keeps its alias.
    const std::string name = "Long File Name 2.txt";
    const std::string alias = AssignShortNames({name}).front();
    std::vector<std::string> names;
    for (int i = 1; i <= 60; ++i)
        names.push_back("Long File Name " + std::to_string(i) + ".txt");
    std::sort(names.begin(), names.end());
    const std::vector<std::string> shortNames = AssignShortNames(names);
    const auto at = std::find(names.begin(), names.end(), name) - names.begin();
    EXPECT_EQ(shortNames[at], alias);
    std::set<std::string> distinct(shortNames.begin(), shortNames.end());
    EXPECT_EQ(distinct.size(), names.size());
    for (const std::string& shortName : shortNames)
        EXPECT_TRUE(FitsShortName(shortName)) << shortName;
    // Numbers past 9 take room from the stem.
    EXPECT_EQ(AliasCandidate("Long File Name.text", 12), "LO867~12.TEX");
}

TEST(ShortNames, ASecondNumberStaysWhileItsNameExists) {
    // These two names hash alike: the first in order takes ~1, the other ~2.
    const std::string first = "Long File Name 328.txt", second = "Long File Name 387.txt";
    AliasTable table;
    EXPECT_EQ(table.ShortNames("/d", {first, second}),
              (std::vector<std::string>{"LO749D~1.TXT", "LO749D~2.TXT"}));
    // The first goes; the second keeps ~2, also when the first comes back.
    EXPECT_EQ(table.ShortNames("/d", {second}), (std::vector<std::string>{"LO749D~2.TXT"}));
    EXPECT_EQ(table.ShortNames("/d", {first, second}),
              (std::vector<std::string>{"LO749D~1.TXT", "LO749D~2.TXT"}));
    EXPECT_EQ(table.ShortNames("/d", {second}), (std::vector<std::string>{"LO749D~2.TXT"}));
    // Another directory has its own numbers.
    EXPECT_EQ(table.ShortNames("/e", {second}), (std::vector<std::string>{"LO749D~1.TXT"}));
}

} // namespace
} // namespace vemlo::test
