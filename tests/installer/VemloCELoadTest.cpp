// The setup-engine extension as an engine uses it: loaded by path, its one
// export called with a mode and a text.
#include "handheld/HandheldFolder.h"
#include "installer/InstallationTree.h"
#include "installer/MessageBoxWatcher.h"

#include "handheld/FoldedPath.h"
#include "host/SharedLibrary.h"
#include "installer/core/ModuleResources.h"
#include "installer/extension/VemloCELoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vemlo::test {

// This program's own resources hold no load script. The extension must use
// the copy it carries, so an install through it works all the same.
ResourceTable ThisModuleResources() {
    return {};
}

namespace {

namespace fs = std::filesystem;

// Loads the extension as a shared library and calls it through its exported function. Its boxes
// are real ones, answered by the watcher while the call is still running.
class VemloCELoadTest : public ::testing::Test {
  protected:
    // The configuration folder is redirected before the library is opened, so settings of the user
    // who runs the tests cannot change the outcome.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        ASSERT_TRUE(library_.Open(VEMLOCELOAD_PATH)) << library_.Error();
        // The symbol comes back without a type, so the cast must agree with the signature the
        // extension exports. A wrong name gives null and stops the test here.
        load_ = reinterpret_cast<IShieldVemloCELoadFn>(library_.Symbol("IShieldVemloCELoad"));
        ASSERT_NE(load_, nullptr);
    }

    // The mode is passed by address, as the export expects, and no parent window is given.
    DWORD Call(DWORD mode, const std::string& text) { return load_(nullptr, &mode, text.c_str()); }

    test::TemporaryFolder config_;
    test::DesktopFolder desktop_;
    test::MessageBoxWatcher watcher_;
    SharedLibrary library_;
    // Points into the code of library_, so it may be called only while that library stays loaded.
    IShieldVemloCELoadFn load_ = nullptr;
};

constexpr const char* FORMAT =
    "\"%s\" \"VemloCE\" \"\\Program Files\\VemloCE\" %ld \"\" \"\" \"VemloCE.LOAD\"";

TEST_F(VemloCELoadTest, InstallsWithItsOwnLoadScript) {
    // This device, ARM with version 3.0 and width 240, takes the PPC300ARM build, the game display
    // library and the documents folder for the image, so one install covers all of these.
    test::HandheldFolder handheld({2577, 3, 0, 240});
    fs::create_directories(handheld.Storage() / "Windows" / "Programs");
    test::AddBuild("PPC300ARM", "ARM", "arm program", true);
    test::AddSystemImage();

    EXPECT_EQ(Call(220, FORMAT), 0u);
    EXPECT_TRUE(watcher_.Boxes().empty());
    EXPECT_EQ(
        test::ReadText(*PlaceUnder(handheld.Storage(), "\\Program Files\\VemloCE\\VemloCE.exe")),
        "arm program");
    EXPECT_EQ(test::ReadText(handheld.Storage() / "Windows" / "GX.dll"), "game display library");
    EXPECT_TRUE(fs::exists(handheld.Storage() / "My Documents" / "VemloCE_SYS.dsk"));
    EXPECT_TRUE(fs::exists(handheld.Storage() / "Windows" / "Programs" / "Vemlo-CE.lnk"));
    const auto registry = test::ReadText(handheld.RegistryFile());
    ASSERT_TRUE(registry);
    // The group header is searched for in the raw registry file. The base script creates this key
    // and the generated lines do not, so it proves that the extension found its own script.
    EXPECT_NE(registry->find("[HKEY_CLASSES_ROOT\\dskfile]"), std::string::npos)
        << "base script ran";
}

TEST_F(VemloCELoadTest, FailureShowsTheErrorBoxAndReturnsTheCode) {
    // At width 640 version 2.11 keeps code 211, so the message names 2.11, where a 240 wide device
    // would be told 2.01.
    test::HandheldFolder handheld({10003, 2, 11, 640});
    test::AddSystemImage(); // but no build for this handheld

    EXPECT_EQ(Call(220, FORMAT), 9u);
    ASSERT_EQ(watcher_.Boxes().size(), 1u);
    EXPECT_EQ(watcher_.Boxes()[0].caption, "Setup: Error transferring to WCE device");
    EXPECT_TRUE(
        watcher_.Boxes()[0].text.contains("'Vemlo-CE for Handheld Hitachi SH3 processor devices "
                                          "with Windows CE 2.11'"));
    EXPECT_EQ(watcher_.Boxes()[0].icon, QMessageBox::Critical);
}

TEST_F(VemloCELoadTest, StartProgramModeRunsTheProgramAndReturnsZero) {
    const fs::path marker = desktop_.Path() / "marker";
    // 0xFFFF selects the start-program mode. The command line carries no quotes here, so the
    // marker name has no space, unlike in the test of the core.
    EXPECT_EQ(Call(0xFFFF, std::string(MARKER_WRITER) + " " + marker.string() + " from-extension"),
              0u);
    // The call returns before the program has finished, so its output is awaited for up to about
    // five seconds.
    for (int i = 0; i < 250 && test::ReadText(marker) != "from-extension"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(test::ReadText(marker), "from-extension");
    EXPECT_TRUE(watcher_.Boxes().empty());
}

} // namespace
} // namespace vemlo::test
