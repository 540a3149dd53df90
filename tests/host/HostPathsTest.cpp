// Mapping Windows-form paths to native ones on real temporary directories:
// drive letters, rooted paths, devices, native paths, letter case, aliases,
// and every way out of the root refused.
#include "host/HostPaths.h"
#include "host/HostFile.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsTable.h"
#include "host/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Builds a small folder tree with links inside and out, then compares the native path or error for
// each requested path with a table. PathCase is one row of such a table, and Check judges the
// result. ResolveUnderRoot is tested first with an explicit root; the last test goes through
// HostPathMap, which finds the root for a drive letter in the settings. That test also points
// XDG_DATA_HOME at a temporary folder for its duration, so the default drive folder lands there.
// Expected paths are built from canonical folder names, because resolved paths come back with
// links followed.
struct PathCase {
    std::string path;
    PathUse use;
    std::string expected; // relative to the root; empty when an error is expected
    FileError error = FileError::NONE;
};

constexpr PathUse EXISTING = PathUse::EXISTING;
constexpr PathUse CREATE = PathUse::CREATE;

// GoogleTest makes a new fixture object for each test, so a file added by one test is not there
// for the next.
class HostPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root.Write("Docs/Readme.txt", "readme");
        root.Write("Docs/Long File Name.text", "long");
        root.Write("sub/deeper/file.bin", "bin");
        root.Write("plain.txt", "plain");
        outside.Write("secret.txt", "secret");
        // link-in leads to a folder under the root and must work, while link-out and link-out-dir
        // lead to the second temporary folder and must be refused.
        fs::create_directory_symlink(root.Path() / "sub", root.Path() / "link-in");
        fs::create_symlink(outside.Path() / "secret.txt", root.Path() / "link-out");
        fs::create_directory_symlink(outside.Path(), root.Path() / "link-out-dir");
        fs::create_symlink("/nonexistent/vemlo-target", root.Path() / "dangling");
        fs::create_symlink("../" + outside.Path().filename().string() + "/secret.txt",
                           root.Path() / "Docs/relative-out");
        // The temporary folder may itself be reached through a link. Results have links resolved,
        // so comparing them with root.Path() could fail for that reason alone.
        realRoot = fs::canonical(root.Path()).string();
    }

    // An expected error decides which branch runs. Otherwise the expected path is base, a slash
    // and the relative part; an empty relative part means base itself, without a trailing slash,
    // as for "\".
    void Check(const std::string& base, const PathCase& c, const Result<std::string>& got) {
        if (c.error != FileError::NONE) {
            EXPECT_EQ(got.error, c.error) << c.path << " gave " << got.value;
        } else {
            // A fatal failure returns from Check alone, so the calling loop still goes on to the
            // remaining rows.
            ASSERT_TRUE(got) << c.path << ": " << FileErrorText(got.error);
            EXPECT_EQ(got.value, c.expected.empty() ? base : base + "/" + c.expected) << c.path;
        }
    }

    TempDir root;
    TempDir outside;
    std::string realRoot;
};

TEST_F(HostPathsTest, ResolvesUnderTheRoot) {
    // Names match whatever their case or by alias, and the result carries the spelling on disk:
    // "\DOCS\README.TXT" gives Docs/Readme.txt. With CREATE a missing last name is kept as typed,
    // so "\docs\NEW.TXT" gives Docs/NEW.TXT, but its folder must exist. ".." is fine while it
    // stays inside; one step above the root is refused, not held at the root. The length 12 keeps
    // the zero byte and the x after it in the string.
    const PathCase cases[] = {
        {"\\Docs\\Readme.txt", EXISTING, "Docs/Readme.txt"},
        {"\\DOCS\\README.TXT", EXISTING, "Docs/Readme.txt"},
        {"docs/readme.TXT", EXISTING, "Docs/Readme.txt"},
        {"\\DOCS\\LO8674~1.TEX", EXISTING, "Docs/Long File Name.text"},
        {"\\docs\\long file name.TEXT", EXISTING, "Docs/Long File Name.text"},
        {"\\Docs\\..\\plain.txt", EXISTING, "plain.txt"},
        {"\\.\\Docs\\.\\Readme.txt", EXISTING, "Docs/Readme.txt"},
        {"\\PLAIN.TXT.", EXISTING, "plain.txt"},
        {"\\link-in\\DEEPER\\FILE.BIN", EXISTING, "sub/deeper/file.bin"},
        {"\\", EXISTING, ""},
        {"", EXISTING, ""},
        {"\\Docs\\", EXISTING, "Docs"},
        {"\\missing.txt", CREATE, "missing.txt"},
        {"\\docs\\NEW.TXT", CREATE, "Docs/NEW.TXT"},
        {"\\docs\\readme.txt", CREATE, "Docs/Readme.txt"}, // an existing file is reused
        {"\\missing.txt", EXISTING, "", FileError::FILE_NOT_FOUND},
        {"\\nodir\\x.txt", EXISTING, "", FileError::PATH_NOT_FOUND},
        {"\\nodir\\x.txt", CREATE, "", FileError::PATH_NOT_FOUND},
        {"\\plain.txt\\x", EXISTING, "", FileError::PATH_NOT_FOUND},
        {"\\a*.txt", EXISTING, "", FileError::INVALID_ARGUMENT},
        {"\\new?.txt", CREATE, "", FileError::INVALID_ARGUMENT},
        {std::string("\\plain.txt\0x", 12), EXISTING, "", FileError::INVALID_ARGUMENT},
        // Ways out of the root.
        {"\\..", EXISTING, "", FileError::ACCESS_DENIED},
        {"\\..\\plain.txt", EXISTING, "", FileError::ACCESS_DENIED},
        {"\\Docs\\..\\..\\x", CREATE, "", FileError::ACCESS_DENIED},
        {"\\link-out", EXISTING, "", FileError::ACCESS_DENIED},
        {"\\LINK-OUT", CREATE, "", FileError::ACCESS_DENIED},
        {"\\link-out-dir\\secret.txt", EXISTING, "", FileError::ACCESS_DENIED},
        {"\\dangling", CREATE, "", FileError::ACCESS_DENIED},
        {"\\Docs\\relative-out", EXISTING, "", FileError::ACCESS_DENIED},
    };
    for (const auto& c : cases)
        Check(realRoot, c, ResolveUnderRoot(root.Path(), c.path, c.use));
}

TEST_F(HostPathsTest, AliasOpensTheFileAndStaysStable) {
    // Resolved before the second long name is added, so that the result can be compared with a
    // later lookup of the same alias.
    auto byAlias = ResolveUnderRoot(root.Path(), "\\DOCS\\LO8674~1.TEX", EXISTING);
    ASSERT_TRUE(byAlias);
    auto file = HostFile::Open(byAlias.value, OpenAccess::READ_ONLY);
    ASSERT_TRUE(file);
    char text[4] = {};
    EXPECT_EQ(file.value.Read(text, 4).value, 4u);
    EXPECT_EQ(std::string(text, 4), "long");

    // Another long name that sorts before it has an alias of its own; ours stays.
    root.Write("Docs/Long File Aaa.text", "other");
    // An alias must not depend on what else is in the folder. If it did, a name that a guest had
    // kept could later open another file.
    EXPECT_EQ(ResolveUnderRoot(root.Path(), "\\DOCS\\LO8674~1.TEX", EXISTING).value, byAlias.value);
    EXPECT_EQ(ResolveUnderRoot(root.Path(), "\\DOCS\\LO8355~1.TEX", EXISTING).value,
              realRoot + "/Docs/Long File Aaa.text");
}

TEST_F(HostPathsTest, MissingRootIsPathNotFound) {
    // CREATE allows for a missing last name, not for a missing root, which isn't made here.
    EXPECT_EQ(ResolveUnderRoot(root / "no-such-root", "\\x", CREATE).error,
              FileError::PATH_NOT_FOUND);
}

// Replaces XDG_DATA_HOME while the object lives and puts the old state back at the end, also when
// a failed ASSERT leaves the test early.
class ScopedDataHome {
  public:
    explicit ScopedDataHome(const std::string& dir) {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (old_)
            setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

  private:
    // Empty means the variable was not set, which is different from set to an empty string; the
    // destructor then removes it.
    std::optional<std::string> old_;
};

TEST_F(HostPathsTest, WindowsFormsMapThroughTheSettings) {
    TempDir dataHome;
    // Declared after dataHome, so it is destroyed first and the variable is restored before that
    // folder object goes.
    ScopedDataHome scoped(dataHome.Path().string());
    SettingsStore store(std::make_unique<MemorySettingsBackend>());
    // The drive settings are indexed by letter from A, so D is entry 3. The other letters are left
    // unset, which the default and refusal cases below depend on.
    ASSERT_TRUE(WriteSetting(store, settings::HOST_DRIVES['D' - 'A'], root.Path().string()));
    ASSERT_TRUE(WriteSetting(store, settings::HOST_FLOPPY_B, "/dev/vemlo-floppy"));
    HostPathMap map(store);

    // The default drive directory does not exist yet: creating makes it.
    const std::string data = dataHome.Path().string() + "/VemloCE/Vemlo-PC";
    // Must come before the CREATE call: the folder itself is still missing, hence PATH_NOT_FOUND
    // and not FILE_NOT_FOUND.
    EXPECT_EQ(map.ToNative("\\DriveA.dsk", EXISTING).error, FileError::PATH_NOT_FOUND);
    auto created = map.ToNative("\\DriveA.dsk", CREATE);
    ASSERT_TRUE(created) << FileErrorText(created.error);
    // ToNative yields a path, not a file. The file is made here, and the lookups of DriveA.dsk
    // below need it to exist.
    ASSERT_TRUE(HostFile::Create(created.value, 512, false));
    // canonical fails on a missing path, so this can't be worked out until the folder has been
    // made.
    const std::string realData = fs::canonical(data).string();

    // Here the expected column holds whole paths instead of ones relative to a root.
    // "d:docs\readme.txt", without a slash after the colon, starts at the top of the drive's
    // folder. A path in native form comes back unchanged, even though nothing exists there.
    const PathCase cases[] = {
        {"\\DriveA.dsk", EXISTING, realData + "/DriveA.dsk"},
        {"\\DRIVEA.DSK", EXISTING, realData + "/DriveA.dsk"},
        {"C:\\DriveA.dsk", EXISTING, realData + "/DriveA.dsk"},
        {"e:\\drivea.dsk", EXISTING, realData + "/DriveA.dsk"}, // every drive defaults alike
        {"DriveA.dsk", EXISTING, realData + "/DriveA.dsk"},
        {"D:\\Docs\\README.TXT", EXISTING, realRoot + "/Docs/Readme.txt"},
        {"d:docs\\readme.txt", EXISTING, realRoot + "/Docs/Readme.txt"},
        {"D:\\", EXISTING, realRoot},
        {"\\\\.\\A:", EXISTING, "/dev/fd0"},
        {"\\\\.\\b:", EXISTING, "/dev/vemlo-floppy"},
        {"/some/native/path.img", EXISTING, "/some/native/path.img"},
        {"\\\\.\\COM1", EXISTING, "", FileError::PATH_NOT_FOUND},
        {"\\\\server\\share\\x", EXISTING, "", FileError::PATH_NOT_FOUND},
        {"1:\\x", EXISTING, "", FileError::PATH_NOT_FOUND},
        {"", EXISTING, "", FileError::INVALID_ARGUMENT},
        {"D:\\..\\x", EXISTING, "", FileError::ACCESS_DENIED},
        {"D:\\link-out", EXISTING, "", FileError::ACCESS_DENIED},
        {"D:\\Docs\\nothing.txt", EXISTING, "", FileError::FILE_NOT_FOUND},
    };
    // The whole expected path is passed as base with an empty relative part, so Check compares it
    // as it stands.
    for (const auto& c : cases)
        Check(c.expected, {c.path, c.use, "", c.error}, map.ToNative(c.path, c.use));

    // A folder the guest names: only below a "HostDrives" folder.
    const PathCase guestCases[] = {
        {"D:\\Docs", EXISTING, realRoot + "/Docs"},
        {"d:docs", EXISTING, realRoot + "/Docs"},
        {"/some/native/path", EXISTING, "", FileError::ACCESS_DENIED},
        {"/", EXISTING, "", FileError::ACCESS_DENIED},
        {"//host", EXISTING, "", FileError::ACCESS_DENIED},
        {"\\\\.\\A:", EXISTING, "", FileError::ACCESS_DENIED},
        {"\\\\server\\share", EXISTING, "", FileError::ACCESS_DENIED},
        {"..\\..", EXISTING, "", FileError::ACCESS_DENIED},
        {"D:\\..\\..", EXISTING, "", FileError::ACCESS_DENIED},
        {"D:\\link-out-dir", EXISTING, "", FileError::ACCESS_DENIED},
        {"D:\\nothing", EXISTING, "", FileError::FILE_NOT_FOUND},
        {"C:\\", EXISTING, realData},                     // the default folder
        {"e:\\", EXISTING, "", FileError::ACCESS_DENIED}, // a letter without one
        {"E:\\sub", EXISTING, "", FileError::ACCESS_DENIED},
    };
    // GuestFolder takes no PathUse, so that column has no effect here. It is stricter than
    // ToNative: "/some/native/path" and device names are refused, and so is E:, which has no
    // setting of its own, although ToNative maps it to the default folder. C: still gets that
    // folder.
    for (const auto& c : guestCases)
        Check(c.expected, {c.path, c.use, "", c.error}, map.GuestFolder(c.path));
}

} // namespace
} // namespace vemlo::test
