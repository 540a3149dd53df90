// The link library as the emulator uses it: loaded by path, nine names looked
// up, and calls that really reach the handheld folder.
#include "handheld/HandheldFolder.h"

#include "host/SharedLibrary.h"
#include "linklib/Vemlopcrapi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::HandheldFolder;
using test::ReadText;
using test::WriteText;

constexpr std::array<const char*, 9> EXPORTS = {
    "VemloRapiInit",     "VemloRapiUninit",  "VemloRegOpenKeyEx",
    "VemloRegEnumValue", "VemloRegCloseKey", "VemloCreateFile",
    "VemloWriteFile",    "VemloDeleteFile",  "VemloCloseHandle"};

class VemlopcrapiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The library reads the user's settings: give it settings of its own.
        // Qt stays loaded for the whole program, as in the emulator, and
        // takes the settings folder once: one folder for every test, emptied.
        fs::remove_all(ConfigFolder() / "VemloCE");
        ::setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
        ASSERT_TRUE(library_.Open(VEMLOPCRAPI_PATH)) << library_.Error();
    }
    static const fs::path& ConfigFolder() {
        static test::TemporaryFolder folder;
        return folder.Path();
    }

    template <typename Fn> Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(library_.Symbol(name));
    }

    SharedLibrary library_;
};

TEST_F(VemlopcrapiTest, ExportsTheNineNamesAndNothingOfTheStandIn) {
    for (const char* name : EXPORTS)
        EXPECT_NE(library_.Symbol(name), nullptr) << name;
    EXPECT_EQ(library_.Symbol("_ZN5vemlo11PegRapiInitEv"), nullptr);
}

TEST_F(VemlopcrapiTest, FileWrittenThroughTheExportsLandsInStorage) {
    HandheldFolder handheld;
    WriteText(handheld.RegistryFile(),
              "[HKEY_CURRENT_USER\\Software\\VemloCE\\Vemlo-CE\\Disks]\nCurrentDir=\"\\Disks\"\n");
    fs::create_directories(handheld.Storage() / "Disks");
    ASSERT_EQ(Entry<VemloRapiInitFn>("VemloRapiInit")(), S_OK);

    HKEY key = 0;
    ASSERT_EQ(Entry<VemloRegOpenKeyExFn>("VemloRegOpenKeyEx")(
                  HKEY_CURRENT_USER, u"Software\\VemloCE\\Vemlo-CE\\Disks", 0, 0, &key),
              0);
    WCHAR name[32];
    BYTE data[256];
    DWORD nameLength = 32, dataLength = 256, type = 0;
    EXPECT_EQ(Entry<VemloRegEnumValueFn>("VemloRegEnumValue")(key, 0, name, &nameLength, nullptr,
                                                              &type, data, &dataLength),
              0);
    EXPECT_EQ(std::u16string(name, nameLength), u"CurrentDir");
    EXPECT_EQ(dataLength, 14u); // "\Disks" and its zero, two bytes a character
    EXPECT_EQ(Entry<VemloRegCloseKeyFn>("VemloRegCloseKey")(key), 0);

    const HANDLE file = Entry<VemloCreateFileFn>("VemloCreateFile")(
        u"\\Disks\\DriveA.dsk", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string track(4096, '\xF6');
    DWORD written = 0;
    EXPECT_NE(
        Entry<VemloWriteFileFn>("VemloWriteFile")(file, track.data(), 4096, &written, nullptr), 0);
    EXPECT_EQ(written, 4096u);
    EXPECT_NE(Entry<VemloCloseHandleFn>("VemloCloseHandle")(file), 0);
    EXPECT_EQ(ReadText(handheld.Storage() / "Disks" / "DriveA.dsk"), track);

    EXPECT_NE(Entry<VemloDeleteFileFn>("VemloDeleteFile")(u"\\disks\\drivea.DSK"), 0);
    EXPECT_FALSE(fs::exists(handheld.Storage() / "Disks" / "DriveA.dsk"));
    EXPECT_EQ(Entry<VemloRapiUninitFn>("VemloRapiUninit")(), S_OK);
}

TEST_F(VemlopcrapiTest, HandheldFromTheUserSettingsOrNone) {
    ::unsetenv("VEMLO_HANDHELD");
    EXPECT_EQ(Entry<VemloRapiInitFn>("VemloRapiInit")(), E_FAIL);

    HandheldFolder handheld({.processorType = 4000});
    ::unsetenv("VEMLO_HANDHELD");
    WriteText(ConfigFolder() / "VemloCE" / "Vemlo-PC.conf",
              "[Handheld]\nDeviceRoot=" + handheld.Root().string() + "\n");
    // A fresh load reads the settings again.
    library_.Close();
    ASSERT_TRUE(library_.Open(VEMLOPCRAPI_PATH));
    EXPECT_EQ(Entry<VemloRapiInitFn>("VemloRapiInit")(), S_OK);
    EXPECT_EQ(Entry<VemloRapiUninitFn>("VemloRapiUninit")(), S_OK);
}

} // namespace
} // namespace vemlo::test
