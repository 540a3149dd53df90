// DOS pattern matching, and find-first/find-next over a real directory.
#include "host/DirectorySearch.h"
#include "host/DosDateTime.h"
#include "host/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;

// Checks name matching on its own, then lists temporary directories and compares the results with
// the files each test has just written. DirectorySearch::Start returns an error or a search
// object, and Next is then called until it yields no entry. ShortNamesFound wraps that loop for
// tests that need just the names, so they compare order as well as content. Each test builds its
// own data, so nothing carries over between them.
TEST(DosPattern, MatchesWithEightThreeSemantics) {
    // Name and extension are compared as separate padded fields of eight and three characters. So
    // "*" leaves the extension blank and rejects README.TXT. A ? inside a name still uses up one
    // character: in "R?ADME.TXT" it takes the A of RADME, and the next A then meets D.
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "MAKEFILE", true},
        {"*", "MAKEFILE", true},
        {"*", "README.TXT", false},
        {"*.TXT", "README.TXT", true},
        {"*.txt", "README.TXT", true},
        {"*.TXT", "README.DOC", false},
        {"READ*.*", "README.TXT", true},
        {"R?ADME.TXT", "README.TXT", true},
        {"R?ADME.TXT", "RADME.TXT", false},
        {"????????.???", "A.B", true},
        {"A?.*", "A.TXT", true},       // ? matches the padding
        {"A*B.TXT", "AXYZ.TXT", true}, // nothing after * in a field counts
        {"*.T*", "FILE.TXT", true},
        {"*.T*", "FILE", false},
        {"FILE.", "FILE", true},
        {"FILE.", "FILE.X", false},
        {"LONGNA~1.TXT", "LONGNA~1.TXT", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

std::vector<std::string> ShortNamesFound(const std::string& dir, const std::string& pattern,
                                         SearchOptions options = {}) {
    auto search = DirectorySearch::Start(dir, pattern, options);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(search) << FileErrorText(search.error);
    std::vector<std::string> found;
    while (auto entry = search.value.Next())
        found.push_back(entry->shortName);
    return found;
}

TEST(DirectorySearch, ReportsEntriesWithTheirDetails) {
    test::TempDir dir;
    dir.Write("readme.txt", "12345");
    dir.Write("Long File Name.text", "x");
    dir.Write(".hidden", "");
    dir.MakeDir("Sub");
    std::string locked = dir.Write("locked.dat", "ro");
    chmod(locked.c_str(), 0444);
    // DOS packs year since 1980, month and day, then hour, minute and two-second units: here 15
    // June 2000, 12:30:00.
    const FileTime when = FromDosDateTime({static_cast<uint16_t>((20 << 9) | (6 << 5) | 15),
                                           static_cast<uint16_t>((12 << 11) | (30 << 5))});
    {
        auto file = HostFile::Open(dir / "readme.txt", OpenAccess::READ_WRITE);
        ASSERT_TRUE(file);
        ASSERT_EQ(file.value.SetLastWriteTime(when), FileError::NONE);
    }

    auto search = DirectorySearch::Start(dir.Path(), "*.*");
    ASSERT_TRUE(search);
    std::map<std::string, DirectoryEntry> byLong;
    while (auto entry = search.value.Next())
        byLong[entry->longName] = *entry;
    // Four files and one folder, so dot entries are left out by default. The count is checked
    // first because operator[] below would insert a blank entry for a missing name.
    ASSERT_EQ(byLong.size(), 5u);

    const DirectoryEntry& readme = byLong["readme.txt"];
    EXPECT_EQ(readme.shortName, "README.TXT");
    EXPECT_EQ(readme.attributes, 0);
    EXPECT_EQ(readme.size, 5u);
    EXPECT_EQ(readme.lastWrite, when);
    EXPECT_EQ(ToDosDateTime(readme.lastWrite),
              (DosDateTime{static_cast<uint16_t>((20 << 9) | (6 << 5) | 15),
                           static_cast<uint16_t>((12 << 11) | (30 << 5))}));
    // The alias keeps two letters, adds four hex digits and ~1, and cuts the extension to three
    // characters.
    EXPECT_EQ(byLong["Long File Name.text"].shortName, "LO8674~1.TEX");
    EXPECT_EQ(byLong[".hidden"].attributes, dos_attribute::HIDDEN);
    EXPECT_EQ(byLong["Sub"].attributes, dos_attribute::DIRECTORY);
    EXPECT_EQ(byLong["Sub"].size, 0u);
    EXPECT_EQ(byLong["locked.dat"].attributes, dos_attribute::READ_ONLY);
}

TEST(DirectorySearch, PatternsDotEntriesAndResuming) {
    test::TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.doc", "makefile", "Long Name.txt"}) {
        dir.Write(name, "");
    }
    // Sorted by host name: "Long Name.txt" (capital L) first.
    EXPECT_EQ(ShortNamesFound(dir.Path(), "*.TXT"),
              (std::vector<std::string>{"LOF35D~1.TXT", "A.TXT", "B.TXT"}));
    EXPECT_EQ(ShortNamesFound(dir.Path(), "*"), (std::vector<std::string>{"MAKEFILE"}));
    EXPECT_EQ(ShortNamesFound(dir.Path(), "?.*"),
              (std::vector<std::string>{"A.TXT", "B.TXT", "C.DOC"}));
    EXPECT_TRUE(ShortNamesFound(dir.Path(), "*.EXE").empty());
    SearchOptions withDots;
    withDots.withDotEntries = true;
    EXPECT_EQ(ShortNamesFound(dir.Path(), "*.*", withDots).size(), 7u);

    auto first = DirectorySearch::Start(dir.Path(), "*.TXT");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first.value.Next());
    ASSERT_TRUE(first.value.Next());
    // A new search from the saved position continues where the first stopped.
    SearchOptions resume;
    // LOF35D~1.TXT and A.TXT have been taken by now, so of the three matches the saved position
    // leaves B.TXT.
    resume.position = first.value.Position();
    EXPECT_EQ(ShortNamesFound(dir.Path(), "*.TXT", resume), (std::vector<std::string>{"B.TXT"}));
}

TEST(DirectorySearch, LinksOutOfTheRootAreLeftOut) {
    test::TempDir root;
    test::TempDir outside;
    root.Write("inside.txt", "");
    outside.Write("secret.txt", "");
    fs::create_symlink(root.Path() / "inside.txt", root.Path() / "in-link");
    fs::create_symlink(outside.Path() / "secret.txt", root.Path() / "out-link");
    fs::create_symlink("/nonexistent/vemlo", root.Path() / "dangling");
    SearchOptions confined;
    // A link whose target lies under this folder stays and is listed by its own name; one that
    // leads elsewhere or to nothing is dropped.
    confined.confineTo = root.Path();
    EXPECT_EQ(ShortNamesFound(root.Path(), "*.*", confined),
              (std::vector<std::string>{"IN-LINK", "INSIDE.TXT"}));
}

TEST(DirectorySearch, MissingDirectoryIsPathNotFound) {
    test::TempDir dir;
    std::string file = dir.Write("file", "");
    EXPECT_EQ(DirectorySearch::Start(dir / "absent", "*.*").error, FileError::PATH_NOT_FOUND);
    // An existing path that is not a directory gives the same error as an absent one.
    EXPECT_EQ(DirectorySearch::Start(file, "*.*").error, FileError::PATH_NOT_FOUND);
}

TEST(DosDateTime, ClampsToTheRepresentableRange) {
    // Time zero comes out as 1 January 1980, 00:00, the earliest moment the format can hold.
    EXPECT_EQ(ToDosDateTime(FileTime(std::chrono::seconds(0))),
              (DosDateTime{(0 << 9) | (1 << 5) | 1, 0}));
    // 15 January 2024, 12:01:14; the 7 counts two-second steps.
    const DosDateTime noon{static_cast<uint16_t>((44 << 9) | (1 << 5) | 15),
                           static_cast<uint16_t>((12 << 11) | (1 << 5) | 7)};
    EXPECT_EQ(ToDosDateTime(FromDosDateTime(noon)), noon);
}

} // namespace
} // namespace vemlo::test
