// The stand-in remote interface against a real handheld folder: connection,
// files confined to storage/, the registry in registry.ini, and what the
// handheld reports about itself.
#include "handheld/HandheldFolder.h"

#include "handheld/RemoteInterface.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::HandheldFolder;
using test::ReadText;
using test::WriteText;

// PegRapiInit for the scope of a test.
struct Connected {
    // Declared after the HandheldFolder in a test, it disconnects before that folder is removed,
    // even when a failed ASSERT leaves the test early. The constructor uses EXPECT because an
    // ASSERT cannot return from a constructor.
    Connected() { EXPECT_EQ(PegRapiInit(), S_OK); }
    ~Connected() { PegRapiUninit(); }
};

HANDLE Create(const char16_t* path, DWORD access, DWORD disposition) {
    return PegCreateFile(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, 0);
}

TEST(RemoteConnection, NoFolderOrNoDeviceIniMeansNothingConnected) {
    ::unsetenv("VEMLO_HANDHELD");
    // Clears any settings store, so that neither the environment nor a setting names a folder.
    UseHandheldSettings(nullptr);
    EXPECT_EQ(PegRapiInit(), E_FAIL);
    EXPECT_EQ(Create(u"\\a.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    PegSystemInfo info{};
    // A value that no device gave shows that the call clears the field when nothing is connected,
    // instead of leaving it as it was.
    info.processorType = 77;
    PegGetSystemInfo(&info);
    EXPECT_EQ(info.processorType, 0u);

    HandheldFolder handheld;
    // The folder still exists and VEMLO_HANDHELD names it, but without device.ini it does not
    // count as a handheld.
    fs::remove(handheld.Root() / "device.ini");
    EXPECT_EQ(PegRapiInit(), E_FAIL);
}

TEST(RemoteConnection, FolderComesFromSettingUnlessEnvironmentOverrides) {
    HandheldFolder fromSetting({.processorType = 4000});
    HandheldFolder fromEnvironment({.processorType = 103}); // sets VEMLO_HANDHELD last
    SettingsStore settings(std::make_unique<MemorySettingsBackend>());
    settings.WriteString("Handheld", "DeviceRoot", fromSetting.Root().string());
    UseHandheldSettings(&settings);

    PegSystemInfo info{};
    {
        // Each half connects in a scope of its own, so the environment changes between connections
        // and not during one.
        Connected connection;
        PegGetSystemInfo(&info);
        EXPECT_EQ(info.processorType, 103u);
    }
    ::unsetenv("VEMLO_HANDHELD");
    {
        Connected connection;
        PegGetSystemInfo(&info);
        EXPECT_EQ(info.processorType, 4000u);
    }
    // The store is a local variable, so it is withdrawn before it goes out of scope. With the
    // environment unset as well, no folder is left to connect to.
    UseHandheldSettings(nullptr);
    EXPECT_EQ(PegRapiInit(), E_FAIL);
}

TEST(RemoteConnection, ConnectionsNestAndTheLastUninitClosesEveryHandle) {
    HandheldFolder handheld;
    ASSERT_EQ(PegRapiInit(), S_OK);
    ASSERT_EQ(PegRapiInit(), S_OK);
    const HANDLE file = Create(u"\\a.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Two inits need two uninits: this one takes the count from 2 to 1, and the handle stays
    // usable.
    EXPECT_EQ(PegRapiUninit(), S_OK);
    DWORD written = 0;
    EXPECT_NE(PegWriteFile(file, "x", 1, &written, nullptr), 0) << "still connected once";
    EXPECT_EQ(PegRapiUninit(), S_OK);
    EXPECT_EQ(PegRapiUninit(), E_FAIL) << "not connected any more";
    Connected again;
    // A new connection does not revive a handle from the old one. The write of "y" is refused, so
    // the file still holds only "x".
    EXPECT_EQ(PegWriteFile(file, "y", 1, &written, nullptr), 0);
    EXPECT_EQ(PegCloseHandle(file), 0);
    EXPECT_EQ(ReadText(handheld.Storage() / "a.txt"), "x");
}

TEST(RemoteSystem, ReportsWhatDeviceIniSays) {
    HandheldFolder handheld(
        {.processorType = 2577, .majorVersion = 3, .minorVersion = 0, .horizontalResolution = 240});
    Connected connection;
    PegSystemInfo info{};
    PegGetSystemInfo(&info);
    EXPECT_EQ(info.processorType, 2577u);
    EXPECT_EQ(PegGetDesktopDeviceCaps(HORZRES), 240);
    // An index other than HORZRES, such as 10 here, reads as 0.
    EXPECT_EQ(PegGetDesktopDeviceCaps(10), 0);

    PegOsVersionInfo version{};
    // The caller must fill in the structure size before the call; with 148 in its place the call
    // fails.
    version.osVersionInfoSize = PEG_OSVERSIONINFO_SIZE;
    ASSERT_NE(PegGetVersionEx(&version), 0);
    EXPECT_EQ(version.majorVersion, 3u);
    EXPECT_EQ(version.minorVersion, 0u);
    version.osVersionInfoSize = 148;
    EXPECT_EQ(PegGetVersionEx(&version), 0);
}

TEST(RemoteFiles, WrittenFileLandsInStorageAndReadsBack) {
    HandheldFolder handheld;
    fs::create_directories(handheld.Storage() / "My Documents");
    Connected connection;

    // The folder is matched without regard to case and keeps its own spelling, while the new file
    // takes the spelling given here.
    HANDLE file = Create(u"\\my documents\\Drive.DSK", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_NE(PegWriteFile(file, "disk image", 10, &written, nullptr), 0);
    EXPECT_EQ(written, 10u);
    EXPECT_NE(PegCloseHandle(file), 0);
    EXPECT_EQ(PegCloseHandle(file), 0) << "a handle closes once";
    EXPECT_EQ(ReadText(handheld.Storage() / "My Documents" / "Drive.DSK"), "disk image");

    // Names match without regard to case; a probe with no access finds it.
    HANDLE probe = Create(u"\\MY DOCUMENTS\\drive.dsk", 0, OPEN_EXISTING);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    PegCloseHandle(probe);

    // Forward slashes separate folders just as backslashes do.
    HANDLE reader = Create(u"/My Documents/DRIVE.dsk", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buffer[32] = {};
    DWORD got = 0;
    EXPECT_NE(PegReadFile(reader, buffer, sizeof buffer, &got, nullptr), 0);
    // The buffer holds 32 bytes but the file only 10, so the read succeeds with a short count.
    EXPECT_EQ(std::string(buffer, got), "disk image");
    EXPECT_EQ(PegWriteFile(reader, "x", 1, &written, nullptr), 0) << "opened for reading only";
    PegCloseHandle(reader);

    // CREATE_NEW fails because Drive.DSK already has this name in another case.
    EXPECT_EQ(Create(u"\\My Documents\\Drive.dsk", GENERIC_WRITE, CREATE_NEW),
              INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS makes the file but not the folder it would go in.
    EXPECT_EQ(Create(u"\\Missing Folder\\x.dsk", GENERIC_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(Create(u"\\My Documents", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);

    EXPECT_NE(PegDeleteFile(u"\\My Documents\\DRIVE.DSK"), 0);
    EXPECT_FALSE(fs::exists(handheld.Storage() / "My Documents" / "Drive.DSK"));
    EXPECT_EQ(PegDeleteFile(u"\\My Documents\\DRIVE.DSK"), 0);
}

TEST(RemoteFiles, PathsNeverLeaveStorage) {
    HandheldFolder handheld;
    test::TemporaryFolder outside;
    // A link inside storage/ that points out of it gives a path that leaves without any ".." in
    // it.
    fs::create_symlink(outside.Path(), handheld.Storage() / "link");
    WriteText(outside.Path() / "secret.txt", "keep");
    Connected connection;

    // These climb with "..", name a drive letter or go through the link. The file new.txt does not
    // exist yet, so paths about to be created are covered as well as existing ones.
    const std::vector<std::u16string> refused = {u"\\..\\device.ini",   u"\\a\\..\\..\\x.txt",
                                                 u"..\\registry.ini",   u"C:\\x.txt",
                                                 u"\\link\\secret.txt", u"\\link\\new.txt"};
    for (const std::u16string& path : refused) {
        // OPEN_ALWAYS creates what is missing, so a path wrongly let through would leave new.txt
        // in the outside folder, which is checked below.
        EXPECT_EQ(Create(path.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(PegDeleteFile(path.c_str()), 0);
    }
    EXPECT_FALSE(fs::exists(outside.Path() / "new.txt"));
    EXPECT_EQ(ReadText(outside.Path() / "secret.txt"), "keep");
    EXPECT_TRUE(fs::exists(handheld.Root() / "device.ini"));

    // An absolute host path is only a handheld path: it stays under storage/.
    fs::create_directories(handheld.Storage() / "tmp");
    HANDLE file = Create(u"/tmp/vemlo-abs.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    PegCloseHandle(file);
    EXPECT_TRUE(fs::exists(handheld.Storage() / "tmp" / "vemlo-abs.txt"));
}

TEST(RemoteFiles, FindFirstFileTellsWhetherAFolderExists) {
    HandheldFolder handheld;
    fs::create_directories(handheld.Storage() / "Windows" / "Start Menu" / "Programs");
    WriteText(handheld.Storage() / "Windows" / "calc.exe", "x");
    Connected connection;

    PegFindData data{};
    // Without a wildcard the search finds the folder itself, not its contents, and reports the
    // name as stored.
    HANDLE find = PegFindFirstFile(u"\\windows\\start menu\\PROGRAMS", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.fileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(std::u16string(data.fileName), u"Programs");
    EXPECT_NE(PegFindClose(find), 0);

    find = PegFindFirstFile(u"\\Windows\\*.EXE", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.fileName), u"calc.exe");
    EXPECT_EQ(data.fileSizeLow, 1u);
    PegFindClose(find);

    EXPECT_EQ(PegFindFirstFile(u"\\Windows\\Desktop", &data), INVALID_HANDLE_VALUE);
    // This path would lead back to storage/ itself, yet the ".." is refused all the same.
    EXPECT_EQ(PegFindFirstFile(u"\\..\\storage", &data), INVALID_HANDLE_VALUE);
}

TEST(RemoteRegistry, EnumeratesAndQueriesValuesOfRegistryIni) {
    HandheldFolder handheld;
    // The backslash before the closing quote of CurrentDir belongs to the value; it does not
    // escape the quote.
    WriteText(handheld.RegistryFile(), "[HKEY_CURRENT_USER\\Software\\VemloCE\\Vemlo-CE\\Disks]\n"
                                       "DriveA=\"\\My Documents\\a.dsk\"\n"
                                       "CurrentDir=\"\\Storage Card\\\"\n"
                                       "Count=dword:0000002a\n");
    Connected connection;

    HKEY key = 0;
    ASSERT_EQ(PegRegOpenKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\VemloCE\\Vemlo-CE\\Disks", 0, 0, &key),
              0);
    struct Expected {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The bytes of a REG_SZ value: UTF-16, low byte first, with the terminating zero. "A" becomes
    // 41 00 00 00 in hex.
    auto wide = [](std::u16string text) {
        std::vector<BYTE> bytes;
        for (char16_t c : text + u'\0') {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        return bytes;
    };
    // Values are expected in the order of the file. The dword is written in hex, so 2a is 42,
    // stored low byte first.
    const std::vector<Expected> expected = {
        {u"DriveA", REG_SZ, wide(u"\\My Documents\\a.dsk")},
        {u"CurrentDir", REG_SZ, wide(u"\\Storage Card\\")},
        {u"Count", REG_DWORD, {42, 0, 0, 0}},
    };
    DWORD index = 0;
    for (const Expected& value : expected) {
        WCHAR name[32];
        BYTE data[256];
        // Both lengths go in as capacities and come back as sizes, so they are set anew for each
        // value. The name's length leaves out the terminating zero; the data's length is in bytes
        // and includes it.
        DWORD nameLength = 32, dataLength = 256, type = 0;
        ASSERT_EQ(
            PegRegEnumValue(key, index++, name, &nameLength, nullptr, &type, data, &dataLength), 0);
        EXPECT_EQ(std::u16string(name, nameLength), value.name);
        EXPECT_EQ(type, value.type);
        EXPECT_EQ(std::vector<BYTE>(data, data + dataLength), value.data);
    }
    WCHAR name[32];
    DWORD nameLength = 32;
    // After the loop index is 3, one past the last value.
    EXPECT_EQ(PegRegEnumValue(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    BYTE small[4];
    DWORD size = sizeof small;
    // A buffer that is too small still learns the size needed: 14 characters and the zero, at 2
    // bytes each, make 30.
    EXPECT_EQ(PegRegQueryValueEx(key, u"currentdir", nullptr, nullptr, small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, wide(u"\\Storage Card\\").size());
    EXPECT_NE(PegRegQueryValueEx(key, u"Missing", nullptr, nullptr, small, &size), 0);

    EXPECT_EQ(PegRegCloseKey(key), 0);
    // A key closes once, as a file handle does.
    EXPECT_NE(PegRegCloseKey(key), 0);
    HKEY missing = 0;
    EXPECT_NE(PegRegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Nobody", 0, 0, &missing), 0);
    // An unknown root fails even though the subkey name is an ordinary one.
    EXPECT_NE(PegRegOpenKeyEx(0x1234, u"Software", 0, 0, &missing), 0);
}

} // namespace
} // namespace vemlo::test
