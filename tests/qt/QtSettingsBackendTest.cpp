// The QSettings backend against real files: the per-user store in a private
// home, round trips that keep types, and damaged or unreadable files.
#include "qt/QtSettingsBackend.h"
#include "host/SettingsTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

namespace vemlo::test {
namespace {

// Every test in this program sees a fresh, private home, set before Qt first
// looks up the configuration location.
QTemporaryDir* g_home = nullptr;

// Needs g_home, which main sets before any test runs. The one home serves the whole run, so each
// test picks file names of its own.
QString HomePath(const QString& relative) {
    return g_home->filePath(relative);
}

// Creates missing parent folders first. The ASSERT leaves only this function when the file cannot
// be opened, and the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The first store is destroyed at the end of the inner block, so the second one must get the
// values from the file rather than from the first one's memory. The checks that the file is absent
// before the first write need a home where nothing has yet been stored for this user.
TEST(QtSettingsBackend, PerUserStoreRoundTripKeepsTypes) {
    const QString expected = HomePath("config/VemloCE/Vemlo-PC.conf");
    {
        auto backend = std::make_unique<QtSettingsBackend>();
        EXPECT_EQ(backend->Location(), expected);
        SettingsStore store(std::move(backend));
        // Reading alone writes nothing.
        EXPECT_EQ(ReadSetting(store, settings::BASE_MEMORY_SIZE), 736);
        EXPECT_EQ(ReadSetting(store, settings::DRIVE_A), "\\DriveA.dsk");
        EXPECT_FALSE(QFile::exists(expected));

        // The values are picked for what the INI format could lose: a negative number, backslashes
        // (its escape character), a comma (which separates list items unless quoted), a leading @
        // (which QSettings uses to mark typed values) and UTF-8 bytes beyond ASCII.
        EXPECT_TRUE(WriteSetting(store, settings::BASE_MEMORY_SIZE, 640));
        EXPECT_TRUE(WriteSetting(store, settings::ZOOM[2], -7));
        EXPECT_TRUE(WriteSetting(store, settings::DRIVE_C, "C:\\images\\hard disk, #1.img"));
        EXPECT_TRUE(WriteSetting(store, settings::CURRENT_DIR, "@\\"));
        EXPECT_TRUE(WriteSetting(store, settings::DRIVE_D, "\xC3\xA9t\xC3\xA9.img"));
        EXPECT_TRUE(QFile::exists(expected));
    }
    SettingsStore reread(std::make_unique<QtSettingsBackend>());
    EXPECT_EQ(ReadSetting(reread, settings::BASE_MEMORY_SIZE), 640);
    EXPECT_EQ(ReadSetting(reread, settings::ZOOM[2]), -7);
    EXPECT_EQ(ReadSetting(reread, settings::DRIVE_C), "C:\\images\\hard disk, #1.img");
    EXPECT_EQ(ReadSetting(reread, settings::CURRENT_DIR), "@\\");
    EXPECT_EQ(ReadSetting(reread, settings::DRIVE_D), "\xC3\xA9t\xC3\xA9.img");
    // Never written above, so the default comes back although the file now exists.
    EXPECT_EQ(ReadSetting(reread, settings::UMB_MEMORY_SIZE), 192);
}

// One integer setting of the hand-edited file: a label for the failure message, the setting, and
// the value it must read as.
struct HandEditedCase {
    const char* line;
    const IntSetting* setting;
    int32_t reads;
};

TEST(QtSettingsBackend, HandEditedValuesOfTheWrongTypeReadAsDefault) {
    const QString path = HomePath("hand-edited.ini");
    WriteFile(path, "[Hardware]\n"
                    "BaseMemorySize=abc\n"
                    "UMBMemorySize=128\n"
                    "HardwareRefreshTicks=99999999999\n"
                    "[Display]\n"
                    "RefreshTicks=800\n"
                    "CursorBlinkTicks=12x\n"
                    "[Disks]\n"
                    "DriveA=a,b\n"
                    "DriveB=\\\\B.dsk\n");
    // Given a path, the backend works on that file instead of the per-user store.
    SettingsStore store(std::make_unique<QtSettingsBackend>(path));
    // 99999999999 is above 2147483647, the largest int32_t, and must read as the default 55 rather
    // than as a wrapped number. 12x must not be read as 12. 800 is a proper number and still reads
    // as 500.
    const HandEditedCase cases[] = {
        {"text", &settings::BASE_MEMORY_SIZE, 736},
        {"number", &settings::UMB_MEMORY_SIZE, 128},
        {"beyond 32 bits", &settings::HARDWARE_REFRESH_TICKS, 55},
        {"limited", &settings::DISPLAY_REFRESH_TICKS, 500},
        {"trailing text", &settings::CURSOR_BLINK_TICKS, 250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadSetting(store, *c.setting), c.reads) << c.line;
    // An unquoted comma makes a list, which is no path.
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_A), "\\DriveA.dsk");
    // The C++ literal puts two backslashes in the file, and the INI escape turns them into one.
    EXPECT_EQ(ReadSetting(store, settings::DRIVE_B), "\\B.dsk");
}

TEST(QtSettingsBackend, MalformedFileReadsAsDefaultsAndIsKeptOnWrite) {
    const QString path = HomePath("malformed.ini");
    // The section header lacks its closing bracket. The length is given because the bytes include
    // a zero: 10 + 19 + 2 + 8 = 39 characters, and the literal's terminating NUL as the 40th.
    const QByteArray damaged("[Hardware\nBaseMemorySize=640\n\x01\x02garbage\n", 40);
    WriteFile(path, damaged);
    SettingsStore store(std::make_unique<QtSettingsBackend>(path));
    EXPECT_EQ(ReadSetting(store, settings::BASE_MEMORY_SIZE), 736);
    EXPECT_EQ(ReadFile(path), damaged); // reading never rewrites

    // The first write sets the damaged file aside untouched and starts afresh.
    EXPECT_TRUE(WriteSetting(store, settings::BOOT_ORDER, 1));
    // The copy is compared byte for byte, so the control characters and the final zero must
    // survive as well.
    EXPECT_EQ(ReadFile(path + ".damaged"), damaged);
    EXPECT_EQ(ReadSetting(store, settings::BOOT_ORDER), 1);
    EXPECT_EQ(ReadSetting(store, settings::BASE_MEMORY_SIZE), 736);
    // The new file holds only what was written after the damage; nothing is salvaged from the old
    // one, so BaseMemorySize must not appear in it.
    const QByteArray fresh = ReadFile(path);
    EXPECT_TRUE(fresh.contains("BootOrder=1")) << fresh.constData();
    EXPECT_FALSE(fresh.contains("BaseMemorySize")) << fresh.constData();
}

TEST(QtSettingsBackend, UnreadableLocationReadsAsDefaultsAndRefusesWrites) {
    // A directory where the file belongs cannot be read or written, even by root.
    const QString path = HomePath("is-a-directory.ini");
    ASSERT_TRUE(QDir().mkpath(path));
    SettingsStore store(std::make_unique<QtSettingsBackend>(path));
    EXPECT_EQ(ReadSetting(store, settings::UMB_MEMORY_SIZE), 192);
    // The refusal must be reported to the caller, and the directory must still stand at its path
    // afterwards.
    EXPECT_FALSE(WriteSetting(store, settings::UMB_MEMORY_SIZE, 64));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

} // namespace
} // namespace vemlo::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Lives until main returns, so the folder is there for all tests and is deleted with its
    // contents afterwards.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    vemlo::test::g_home = &home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    // Makes the per-user store land in config/ below the home, the path the round-trip test
    // expects. It has to happen before the first QSettings is made, and the 1 replaces a value
    // already in the environment.
    setenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit().constData(), 1);
    return RUN_ALL_TESTS();
}
