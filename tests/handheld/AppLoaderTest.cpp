// The stand-in application loader: command line, every script command, and
// the codes it answers with when the handheld cannot take the load.
#include "handheld/HandheldFolder.h"

#include "handheld/AppLoader.h"
#include "handheld/IniFile.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::DesktopFolder;
using test::DeviceKind;
using test::HandheldFolder;
using test::ReadText;
using test::WriteText;

// The first field picks the processor suffix of the files to copy, the third is the install folder
// that "." and %P stand for in a script, the fourth is the size estimate in bytes, and the last
// names the script in the current directory.
constexpr const char* COMMAND_LINE =
    "\"SH3\" \"VemloCE\" \"\\Program Files\\VemloCE\" 5000 \"\" \"\" \"Test.LOAD\"";

// Each test starts with its own connected handheld and an empty desktop folder as the current
// directory, so relative paths in a script resolve against files the test wrote itself.
class AppLoaderTest : public ::testing::Test {
  protected:
    // Runs one whole session, from Load_Init to Load_Exit, so calls can follow one another in a
    // test. The script is saved as Test.LOAD whatever commandLine names. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    DWORD LoadScript(const std::string& script, const char* commandLine = COMMAND_LINE) {
        WriteText(desktop_.Path() / "Test.LOAD", script);
        EXPECT_EQ(Load_Init(), LOAD_SUCCESS);
        const DWORD result = Load(nullptr, commandLine);
        Load_Exit();
        return result;
    }

    // Answers nullopt both when registry.ini cannot be loaded and when the value is absent; key is
    // the full group name, root key included.
    std::optional<std::string> RegistryValue(const std::string& key, const std::string& name) {
        const std::optional<IniFile> ini = IniFile::Load(handheld_.RegistryFile());
        return ini ? ini->Value(key, name) : std::nullopt;
    }

    // The newest handheld takes over VEMLO_HANDHELD and puts the earlier value back when it goes,
    // so several must be destroyed in reverse order, as local variables are.
    std::unique_ptr<HandheldFolder> MakeHandheld(const DeviceKind& kind) {
        return std::make_unique<HandheldFolder>(kind);
    }

    HandheldFolder handheld_;
    DesktopFolder desktop_;
};

TEST_F(AppLoaderTest, RunsEveryCommandWithInstallFolderForPercentP) {
    // Two builds differ only in suffix; the script asks for VemloCE.exe and must get the SH3 one
    // under the plain name.
    WriteText(desktop_.Path() / "Handheld" / "HPC211SH3" / "VemloCE.EXE.SH3", "sh3 program");
    WriteText(desktop_.Path() / "Handheld" / "HPC211SH3" / "VemloCE.EXE.MIPS", "mips program");
    WriteText(desktop_.Path() / "Images" / "VemloCE_SYS.dsk", "system image");
    WriteText(desktop_.Path() / "Shared" / "GX.dll", "no processor suffix");
    // Only the shortcut's folder is made beforehand; \My Documents and the install folder are left
    // for the load to create.
    fs::create_directories(handheld_.Storage() / "Windows" / "Start Menu" / "Programs");

    const DWORD result = LoadScript(
        "// a comment\r\n"
        "\r\n"
        "regKeyCreate HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1\r\n"
        "regString HKEY_CLASSES_ROOT dskfile\\DefaultIcon 1 Default \"%P\\VemloCE.exe,-150\"\r\n"
        " copy Handheld\\HPC211SH3 . VemloCE.exe\r\n"
        "copyshared Shared \\Windows GX.dll\r\n"
        "copy Images \"\\My Documents\" VemloCE_SYS.dsk\r\n"
        "createShortcut \"\\Windows\\Start Menu\\Programs\" Vemlo-CE.lnk . VemloCE.exe\r\n"
        "exit\r\n"
        "regKeyCreate HKEY_CURRENT_USER AfterExit 1\r\n");
    EXPECT_EQ(result, LOAD_SUCCESS);

    const fs::path install = handheld_.Storage() / "Program Files" / "VemloCE";
    EXPECT_EQ(ReadText(install / "VemloCE.exe"), "sh3 program");
    EXPECT_EQ(ReadText(handheld_.Storage() / "Windows" / "GX.dll"), "no processor suffix");
    EXPECT_EQ(ReadText(handheld_.Storage() / "My Documents" / "VemloCE_SYS.dsk"), "system image");
    // The number before # counts the characters of the quoted target: 34 for the path and 2 for
    // the quotes make 36.
    EXPECT_EQ(
        ReadText(handheld_.Storage() / "Windows" / "Start Menu" / "Programs" / "Vemlo-CE.lnk"),
        "36#\"\\Program Files\\VemloCE\\VemloCE.exe\"");
    // %P is replaced inside a quoted word too, and the expected text keeps the quotes round the
    // string.
    EXPECT_EQ(RegistryValue("HKEY_CLASSES_ROOT\\dskfile\\DefaultIcon", "Default"),
              "\"\\Program Files\\VemloCE\\VemloCE.exe,-150\"");
    const std::optional<IniFile> ini = IniFile::Load(handheld_.RegistryFile());
    ASSERT_TRUE(ini);
    EXPECT_NE(ini->FindGroup("HKEY_CURRENT_USER\\SOFTWARE\\VemloCE"), nullptr)
        << "parents made too";
    EXPECT_NE(ini->FindGroup("HKEY_CURRENT_USER\\SOFTWARE\\VemloCE\\Vemlo-CE\\Disks"), nullptr);
    EXPECT_EQ(ini->FindGroup("HKEY_CURRENT_USER\\AfterExit"), nullptr) << "exit ends the script";
}

TEST_F(AppLoaderTest, AnswersWithTheLoaderCodes) {
    WriteText(desktop_.Path() / "Images" / "VemloCE_SYS.dsk", "image");
    WriteText(handheld_.Storage() / "Blocked", "a file where a folder is wanted");
    struct Case {
        const char* name;
        std::string script;
        std::string commandLine;
        DWORD code;
    };
    const std::string line = COMMAND_LINE;
    // The cases share one handheld and run in order. A file named Blocked stands where a folder is
    // needed, and a line break inside a quoted word ends the line with the quote still open.
    const std::vector<Case> cases = {
        {"destination folder blocked", "copy Images \\Blocked\\Sub VemloCE_SYS.dsk\r\n", line,
         LOAD_NO_DIRECTORY},
        {"install folder blocked", "exit\r\n",
         "\"SH3\" \"VemloCE\" \"\\Blocked\" 5000 \"\" \"\" \"Test.LOAD\"", LOAD_NO_DIRECTORY},
        {"install folder leaves storage", "exit\r\n",
         "\"SH3\" \"VemloCE\" \"\\..\\..\" 5000 \"\" \"\" \"Test.LOAD\"", LOAD_NO_DIRECTORY},
        {"shortcut folder blocked", "createShortcut \\Blocked x.lnk . a.exe\r\n", line,
         LOAD_NO_DIRECTORY},
        {"unknown root key", "regKeyCreate HKEY_NOWHERE Software 1\r\n", line,
         LOAD_NO_REGISTRY_ENTRY},
        {"quote left open at the line end", "regString HKEY_CURRENT_USER Software 1 \"a\nb\" x\r\n",
         line, LOAD_INTERNAL_ERROR},
        {"missing desktop file", "copy Images . Missing.dsk\r\n", line, LOAD_INTERNAL_ERROR},
        {"unknown command", "format \\\r\n", line, LOAD_INTERNAL_ERROR},
        {"wrong word count", "copy Images .\r\n", line, LOAD_INTERNAL_ERROR},
        {"missing script", "exit\r\n", "\"SH3\" \"VemloCE\" \"\\x\" 5000 \"\" \"\" \"None.LOAD\"",
         LOAD_INTERNAL_ERROR},
        {"size not a number", "exit\r\n", "\"SH3\" \"VemloCE\" \"\\x\" big \"\" \"\" \"Test.LOAD\"",
         LOAD_INTERNAL_ERROR},
        {"too few fields", "exit\r\n", "\"SH3\" \"VemloCE\" \"\\x\"", LOAD_INTERNAL_ERROR},
    };
    for (const Case& c : cases) {
        // Only Test.LOAD is ever written, so the case that names None.LOAD finds no script.
        EXPECT_EQ(LoadScript(c.script, c.commandLine.c_str()), c.code) << c.name;
    }
}

TEST_F(AppLoaderTest, RegistryThatCannotBeWrittenGivesCode8) {
    fs::create_directories(handheld_.RegistryFile()); // a folder in the file's place
    EXPECT_EQ(LoadScript("regKeyCreate HKEY_CURRENT_USER Software\\X 1\r\n"),
              LOAD_NO_REGISTRY_ENTRY);
}

TEST_F(AppLoaderTest, StorageSmallerThanTheEstimateGivesCode1) {
    // One byte below the estimate of 5000 is refused, while exactly 5000 is enough.
    auto small = MakeHandheld({.storageBytes = 4999});
    EXPECT_EQ(LoadScript("exit\r\n"), LOAD_STORAGE_FULL);
    EXPECT_FALSE(fs::exists(small->Storage() / "Program Files")) << "nothing copied";
    auto enough = MakeHandheld({.storageBytes = 5000});
    EXPECT_EQ(LoadScript("exit\r\n"), LOAD_SUCCESS);
}

TEST_F(AppLoaderTest, WithoutConnectionLoadReportsDisconnected) {
    WriteText(desktop_.Path() / "Test.LOAD", "exit\r\n");
    // A handheld is present here, so this answer comes from the missing Load_Init alone; the next
    // one comes from having no handheld.
    EXPECT_EQ(Load(nullptr, COMMAND_LINE), LOAD_DISCONNECTED);
    ::unsetenv("VEMLO_HANDHELD");
    EXPECT_EQ(Load_Init(), LOAD_DISCONNECTED);
}

} // namespace
} // namespace vemlo::test
