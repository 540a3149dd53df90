// The installer core end to end: a stand-in handheld folder and an
// installation tree made here, the real loader, and what lands on the
// handheld for each kind of device; every failure with its one error box.
#include "handheld/HandheldFolder.h"
#include "installer/InstallationTree.h"

#include "handheld/FoldedPath.h"
#include "handheld/IniFile.h"
#include "host/MemorySettingsBackend.h"
#include "installer/core/InstallerMessages.h"
#include "installer/core/LoadToHandheld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::DesktopFolder;
using test::DeviceKind;
using test::HandheldFolder;
using test::ReadText;

// Key under which the installer records where the disk image went. The base script creates it and
// the generated lines write its values.
constexpr const char* DISKS_KEY = "HKEY_CURRENT_USER\\SOFTWARE\\VemloCE\\Vemlo-CE\\Disks";

// Leaves the processor and the size open as %s and %ld for the core to fill in. The folder is
// inserted unescaped, so it must not contain a percent sign.
std::string LoaderFormat(const std::string& folder) {
    return "\"%s\" \"VemloCE\" \"" + folder + "\" %ld \"\" \"\" \"VemloCE.LOAD\"";
}

struct Box {
    std::string text;
    std::string caption;
};

// Runs the installer core with a recording function in place of a real message box. A test
// arranges the desktop and handheld folders, calls Install, then checks the return code, the
// recorded boxes and the files.
class LoadToHandheldTest : public ::testing::Test {
  protected:
    DWORD Install(const std::string& format, DWORD mode = 220) {
        // The module is put together anew for each call, so a test can change resources_ or
        // settings_ between two installs and the next one sees the change.
        const InstallerModule module{
            resources_, settings_, [this](std::string_view text, std::string_view caption) {
                // The callback receives views, so the texts are copied into strings that can still
                // be read after the install has returned.
                boxes_.push_back({std::string(text), std::string(caption)});
            }};
        return LoadToHandheld(module, nullptr, &mode, format.c_str());
    }

    // Gives no value both when the registry file cannot be loaded and when the name is absent, so
    // comparing the result with a string fails in either case.
    std::optional<std::string> Registry(const HandheldFolder& handheld, const std::string& name) {
        const std::optional<IniFile> ini = IniFile::Load(handheld.RegistryFile());
        return ini ? ini->Value(DISKS_KEY, name) : std::nullopt;
    }

    DesktopFolder desktop_;
    ResourceTable resources_ = ThisModuleResources();
    // Null means no settings, and the built-in download site is then named in the message about a
    // missing build.
    const SettingsStore* settings_ = nullptr;
    // Boxes add up over the installs of one test, so tests that loop over failing installs clear
    // the list first.
    std::vector<Box> boxes_;
};

TEST_F(LoadToHandheldTest, EachKindOfDeviceGetsItsBuildAndItsImagePlace) {
    struct Case {
        const char* name;
        DeviceKind kind;
        const char* installFolder;
        const char* buildFolder;
        const char* processor;
        bool gameDisplayCopied;
        const char* imageFolder; // handheld folder of the system image
    };
    // The build folder follows class and version code, so a palm-size 2.11 device gets PPC201SH3
    // and a handheld PC 3.0 gets HPC211MIPS. The image place follows other rules: the 320 wide
    // device gets an HPC build, yet its image goes to a documents folder, and the 1.0 device gets
    // a PPC build but keeps its image in the install folder.
    const std::vector<Case> cases = {
        {"palm-size 2.11",
         {10003, 2, 11, 240},
         "\\Program Files\\VemloCE",
         "PPC201SH3",
         "SH3",
         false,
         "\\My Documents"},
        {"handheld PC 2.11",
         {10003, 2, 11, 640},
         "\\Program Files\\VemloCE",
         "HPC211SH3",
         "SH3",
         false,
         "\\Program Files\\VemloCE"},
        {"palm-size 3.0",
         {2577, 3, 0, 240},
         "\\Program Files\\VemloCE",
         "PPC300ARM",
         "ARM",
         true,
         "\\My Documents"},
        {"handheld PC 3.0",
         {4000, 3, 0, 640},
         "\\Program Files\\VemloCE",
         "HPC211MIPS",
         "MIPS",
         false,
         "\\Program Files\\VemloCE"},
        {"narrow handheld PC on a card",
         {104, 2, 11, 320},
         "\\STORAGE CARD\\Vemlo",
         "HPC211SH4",
         "SH4",
         false,
         "\\Storage Card\\My Documents"},
        {"Windows CE 1.0",
         {103, 1, 0, 240},
         "\\Program Files\\VemloCE",
         "PPC100SH3",
         "SH3",
         false,
         "\\Program Files\\VemloCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are made anew for each row, so files left by one device cannot satisfy the
        // checks for the next.
        DesktopFolder desktop;
        HandheldFolder handheld(c.kind);
        fs::create_directories(handheld.Storage() / "Windows" / "Desktop");
        fs::create_directories(handheld.Storage() / "Windows" / "Start Menu" / "Programs");
        // The game display library is supplied in each row, even where it must not be copied. Its
        // absence from the handheld then shows a decision of the installer, not a missing source
        // file.
        test::AddBuild(c.buildFolder, c.processor, std::string("program for ") + c.buildFolder,
                       true);
        test::AddSystemImage();

        ASSERT_EQ(Install(LoaderFormat(c.installFolder)), 0u);
        EXPECT_TRUE(boxes_.empty());
        EXPECT_FALSE(fs::exists(desktop.Path() / "VemloCE.LOAD")) << "the script is deleted";

        // Handheld names match without regard to case, as the loader placed them.
        const auto onHandheld = [&](const std::string& devicePath) {
            // A name that cannot be placed gives an empty path. The reads below then look for a
            // bare file name in the current directory, find no such file there, and the comparison
            // fails instead of the test crashing.
            return PlaceUnder(handheld.Storage(), devicePath).value_or(fs::path());
        };
        EXPECT_EQ(ReadText(onHandheld(c.installFolder) / "VemloCE.exe"),
                  std::string("program for ") + c.buildFolder);
        EXPECT_EQ(fs::exists(handheld.Storage() / "Windows" / "GX.dll"), c.gameDisplayCopied);

        EXPECT_EQ(ReadText(onHandheld(c.imageFolder) / "VemloCE_SYS.dsk"), "system disk image");
        const std::string dir = c.imageFolder;
        // The quotes are part of the stored value. Where the script said %P, the registry holds
        // the real install folder by now, so one comparison serves both image places.
        EXPECT_EQ(Registry(handheld, "CurrentDir"), '"' + dir + '"');
        EXPECT_EQ(Registry(handheld, "DriveA"), '"' + dir + "\\VemloCE_SYS.DSK\"");

        // A shortcut for each folder that exists; none where there is no folder.
        const std::string target = '"' + std::string(c.installFolder) + "\\VemloCE.exe\"";
        // A shortcut file holds the length of the quoted target, a # sign and the target. For
        // \Program Files\VemloCE\VemloCE.exe that is 34 characters plus two quotes, so the file
        // starts with 36#.
        const std::string shortcut = std::to_string(target.size()) + '#' + target;
        EXPECT_EQ(ReadText(handheld.Storage() / "Windows" / "Desktop" / "Vemlo-CE.lnk"), shortcut);
        EXPECT_EQ(
            ReadText(handheld.Storage() / "Windows" / "Start Menu" / "Programs" / "Vemlo-CE.lnk"),
            shortcut);
        EXPECT_FALSE(fs::exists(handheld.Storage() / "Windows" / "Programs"));
    }
}

TEST_F(LoadToHandheldTest, ScriptHandedToTheLoaderIsBaseScriptAndGeneratedLines) {
    HandheldFolder handheld({10003, 2, 11, 640});
    fs::create_directories(handheld.Storage() / "Windows" / "Programs");
    test::AddBuild("HPC211SH3", "SH3", "program", false);
    test::AddSystemImage();
    // A second name for the script file keeps its content after the core deletes it.
    test::WriteText(desktop_.Path() / "VemloCE.LOAD", "");
    // The link keeps the content only because the core writes into the existing file. If it wrote
    // a new file and renamed that into place, "captured" would stay empty.
    fs::create_hard_link(desktop_.Path() / "VemloCE.LOAD", desktop_.Path() / "captured");

    ASSERT_EQ(Install(LoaderFormat("\\Program Files\\VemloCE")), 0u);
    // The generated lines must follow the script text directly. The resource's terminating zero is
    // cut off here, as a zero byte must not end up in the middle of the file.
    const std::string_view resource = FindModuleResource(resources_, "LOAD_FILE", 101)->data;
    EXPECT_EQ(
        ReadText(desktop_.Path() / "captured"),
        std::string(resource.substr(0, resource.size() - 1)) +
            "copy Handheld\\HPC211SH3 . VemloCE.exe\r\n"
            "copy Images . VemloCE_SYS.dsk\r\n"
            "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 CurrentDir \"%P\"\r\n"
            "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 DriveA "
            "\"%P\\VemloCE_SYS.DSK\"\r\n"
            "createShortcut \\Windows\\Programs Vemlo-CE.lnk . VemloCE.exe\r\n"
            "exit\r\n");
    // The base script ran too.
    const std::optional<IniFile> ini = IniFile::Load(handheld.RegistryFile());
    ASSERT_TRUE(ini);
    // The loader has replaced the %P of the base script with the install folder.
    EXPECT_EQ(ini->Value("HKEY_CLASSES_ROOT\\dskfile\\DefaultIcon", "Default"),
              "\"\\Program Files\\VemloCE\\VemloCE.exe,-150\"");
    // This key is the last one the base script creates, so finding it shows that the script was
    // carried out to its end.
    EXPECT_NE(ini->FindGroup("HKEY_CURRENT_USER\\SOFTWARE\\VemloCE\\Vemlo-CE\\Pallette_8"),
              nullptr);
}

TEST_F(LoadToHandheldTest, SizeEstimateIsExecutablePlusImageAllowancePlusGameDisplayLibrary) {
    // 1000 + 368640 + 300 = 369940 bytes, and storage of exactly that size is enough while one
    // byte less gives code 1. The image counts with its fixed allowance, not its real size, as the
    // file made below holds only 17 bytes.
    const uint64_t estimate = 1000 + 368640 + 300;
    for (uint64_t storage : {estimate, estimate - 1}) {
        DesktopFolder desktop;
        HandheldFolder handheld({2577, 3, 0, 240, storage});
        test::AddBuild("PPC300ARM", "ARM", std::string(1000, 'p'), true, std::string(300, 'g'));
        test::AddSystemImage();
        boxes_.clear();
        const DWORD result = Install(LoaderFormat("\\VemloCE"));
        EXPECT_EQ(result, storage == estimate ? 0u : 1u) << storage;
        if (result == 1) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, LoaderResultText(1));
        }
    }
}

TEST_F(LoadToHandheldTest, FailuresShowOneBoxWithTheirText) {
    const std::string format = LoaderFormat("\\Program Files\\VemloCE");
    // Holds the right type under the wrong number, so the search for script 101 finds nothing.
    const ModuleResource noScript[] = {{"LOAD_FILE", 102, "other"}};
    struct Case {
        const char* name;
        DeviceKind kind;
        bool connected;
        std::function<void(const HandheldFolder&)> arrange;
        DWORD result;
        std::string text;
    };
    // An empty device kind means the default device, which needs the HPC211SH3 build made in the
    // loop. Writing through a link to /dev/full opens but fails for lack of space, which gives the
    // internal error, while a directory in the script's place stops the file from being created
    // and has its own text. The registry row likewise puts a directory where the registry file
    // belongs.
    const std::vector<Case> cases = {
        {"unsupported processor", {386, 2, 11, 640}, true, {}, 9, "Unsupported WCE CPU type!"},
        {"no handheld",
         {},
         false,
         {},
         6,
         "Setup could not start communications with the WCE device."},
        {"base script missing",
         {},
         true,
         [&](const HandheldFolder&) { resources_ = noScript; },
         9,
         std::string(INTERNAL_ERROR_TEXT)},
        {"base script not written in full",
         {},
         true,
         [](const HandheldFolder&) { fs::create_symlink("/dev/full", "VemloCE.LOAD"); },
         9,
         std::string(INTERNAL_ERROR_TEXT)},
        {"temporary file",
         {},
         true,
         [](const HandheldFolder&) { fs::create_directory("VemloCE.LOAD"); },
         9,
         "Could not create temporary file!"},
        {"destination folder",
         {},
         true,
         [](const HandheldFolder& h) {
             // A plain file where the parent folder should be keeps the loader from creating the
             // destination below it.
             test::WriteText(h.Storage() / "Program Files", "a file, not a folder");
         },
         7,
         "Setup failure; cannot create the destination directory."},
        {"registry entry",
         {},
         true,
         [](const HandheldFolder& h) { fs::create_directories(h.RegistryFile()); },
         8,
         "Setup failure; cannot create the registry entry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopFolder desktop;
        HandheldFolder handheld(c.kind);
        // The core takes a handheld folder without device.ini for a device that does not answer.
        if (!c.connected) fs::remove(handheld.Root() / "device.ini");
        test::AddBuild("HPC211SH3", "SH3", "program", false);
        test::AddSystemImage();
        // One row swaps the resources for a table without the script. They must be restored before
        // arrange runs, or the rows after it would fail for the wrong reason.
        resources_ = ThisModuleResources();
        boxes_.clear();
        // Rows without a special arrangement hold an empty function, and calling one of those
        // would throw.
        if (c.arrange) c.arrange(handheld);

        EXPECT_EQ(Install(format), c.result);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, c.text);
        EXPECT_EQ(boxes_[0].caption, "Setup: Error transferring to WCE device");
        // In these rows code 9 comes from a failure before any copying, so not even the
        // destination folder may exist.
        if (c.result == 9) {
            EXPECT_FALSE(fs::exists(handheld.Storage() / "Program Files"));
        }
        // The row "temporary file" is left out because its VemloCE.LOAD is a directory made by the
        // test itself. symlink_status looks at the link and not at its target, since /dev/full
        // exists whether or not the link was deleted.
        if (std::string(c.name) != "temporary file") {
            EXPECT_FALSE(fs::exists(fs::symlink_status(desktop.Path() / "VemloCE.LOAD")));
        }
    }
}

TEST_F(LoadToHandheldTest, MissingExecutableNamesTheBuildToDownloadAndTheSite) {
    // No build is added here. Width 240 with version 2.11 gives PPC and code 201, so the message
    // has to ask for 2.01 and not for the device's own 2.11.
    HandheldFolder handheld({10003, 2, 11, 240});
    const std::string expectedEnd =
        "'Vemlo-CE for Palm-size Hitachi SH3 processor devices with Windows CE "
        "2.01'\n\nfrom the Vemlo-CE website:\n\n\t";
    EXPECT_EQ(Install(LoaderFormat("\\VemloCE")), 9u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].text.starts_with("This version of Vemlo-CE Setup does not contain"));
    EXPECT_TRUE(boxes_[0].text.ends_with(expectedEnd + "https://vemlo-pc.example/download"));

    // A site given in the settings takes the place of the built-in one, while the rest of the
    // message stays the same.
    SettingsStore settings(std::make_unique<MemorySettingsBackend>());
    settings.WriteString("Installer", "DownloadSite", "https://mirror.example.test/ce");
    settings_ = &settings;
    EXPECT_EQ(Install(LoaderFormat("\\VemloCE")), 9u);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_TRUE(boxes_[1].text.ends_with(expectedEnd + "https://mirror.example.test/ce"));
    EXPECT_TRUE(fs::is_empty(handheld.Storage()));
    // The settings object is local to this test and the fixture outlives it, so the pointer is
    // cleared before it can dangle.
    settings_ = nullptr;
}

TEST_F(LoadToHandheldTest, StartProgramModeRunsTheCommandLineAndReturnsAtOnce) {
    ::unsetenv("VEMLO_HANDHELD"); // the handheld is not involved
    const fs::path marker = desktop_.Path() / "marker file.txt";
    // In this mode the text is a command line and not a loader format. The marker path contains a
    // space, so the quotes must be honoured: the marker program writes nothing unless it gets
    // exactly two arguments.
    EXPECT_EQ(
        Install("\"" MARKER_WRITER "\" \"" + marker.string() + "\" started", START_PROGRAM_MODE),
        0u);
    EXPECT_TRUE(boxes_.empty());
    // Install does not wait for the program, so the test polls for its output, for at most 250
    // times 20 milliseconds, or about five seconds.
    for (int i = 0; i < 250 && ReadText(marker) != "started"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReadText(marker), "started");

    // A program that cannot be started is known by the time the call returns, and gives code 9
    // with a box.
    EXPECT_EQ(Install("/no/such/program", START_PROGRAM_MODE), 9u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, INTERNAL_ERROR_TEXT);
}

} // namespace
} // namespace vemlo::test
