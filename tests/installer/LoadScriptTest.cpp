// The load script byte for byte: the embedded base script, the generated
// lines, and the loader command line made from its format.
#include "installer/core/LoadScriptLines.h"
#include "installer/core/LoaderCommandLine.h"
#include "installer/core/ModuleResources.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemlo::test {
namespace {

// Builds the text the embedded script must equal, with CR LF after each line whatever line ending
// this source file has.
std::string ExpectedBaseScript() {
    std::vector<std::string> lines = {
        "// 1) Create the registry keys that associate .dsk & .hdd",
        "// files with Vemlo-CE. Register icons for the application.",
        "",
        "regKeyCreate HKEY_CLASSES_ROOT .dsk 1",
        "regKeyCreate HKEY_CLASSES_ROOT .hdd 1",
        "regKeyCreate HKEY_CLASSES_ROOT dskfile 1",
        "regKeyCreate HKEY_CLASSES_ROOT dskfile\\DefaultIcon 1",
        "",
        "regString HKEY_CLASSES_ROOT .dsk 1 Default \"dskfile\"",
        "regString HKEY_CLASSES_ROOT .hdd 1 Default \"dskfile\"",
        "regString HKEY_CLASSES_ROOT dskfile 1 Default \"Vemlo-CE Disk Image\"",
        "regString HKEY_CLASSES_ROOT dskfile\\DefaultIcon 1 Default \"%P\\VemloCE.exe,-150\"",
        "",
        "// Create the registry keys to store settings",
        "",
        "regKeyCreate HKEY_CURRENT_USER SOFTWARE\\VemloCE 1",
        "regKeyCreate HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE 1",
    };
    // Each name becomes one regKeyCreate line, in this order. The Disks key made here is the one
    // that the generated regString lines later fill with CurrentDir and DriveA.
    for (const char* key : {"Display", "Communications", "Disks", "Hardware", "Keyboard", "Keys",
                            "Pallette_2", "Pallette_4", "Pallette_8"}) {
        lines.push_back(
            std::string("regKeyCreate HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\") + key +
            " 1");
    }
    for (const char* line :
         {"", "// Copy the files from the desktop PC to the HPC",
          "// Create the shortcuts; one on the Desktop", "// one in the Windows\\Programs folder",
          "// and one int the Windows\\Start Menu folder.", ""}) {
        lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + " "; // the first generated line continues this one
}

TEST(LoadScript, BaseScriptResourceIsEmbeddedExactlyWithItsTerminatingZero) {
    // A resource is found by its type and number together, so number 102 of the same type gives
    // null at the end of this test.
    const ModuleResource* resource = FindModuleResource(ThisModuleResources(), "LOAD_FILE", 101);
    ASSERT_NE(resource, nullptr);
    ASSERT_FALSE(resource->data.empty());
    EXPECT_EQ(resource->data.back(), '\0');
    // The last byte is the terminating zero, checked just above, and is cut off because it is not
    // part of the script text.
    EXPECT_EQ(resource->data.substr(0, resource->data.size() - 1), ExpectedBaseScript());
    EXPECT_EQ(FindModuleResource(ThisModuleResources(), "LOAD_FILE", 102), nullptr);
}

TEST(LoadScript, GeneratedLinesForEveryChoice) {
    // Destinations that contain a space come out in quotes, such as the storage card folder and
    // the Start Menu, while \Windows\Desktop stays bare. The image folder appears three times: as
    // copy target, as CurrentDir and as the start of DriveA.
    LoadPlan full{
        "Handheld\\PPC300ARM", true, false, "\\Storage Card\\My Documents", {true, true, true}};
    EXPECT_EQ(GeneratedLines(full),
              "copy Handheld\\PPC300ARM . VemloCE.exe\r\n"
              "copyshared Handheld\\PPC300ARM \\Windows GX.dll\r\n"
              "copy Images \"\\Storage Card\\My Documents\" VemloCE_SYS.dsk\r\n"
              "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 CurrentDir "
              "\"\\Storage Card\\My Documents\"\r\n"
              "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 DriveA \"\\Storage "
              "Card\\My Documents\\VemloCE_SYS.DSK\"\r\n"
              "createShortcut \\Windows\\Desktop Vemlo-CE.lnk . VemloCE.exe\r\n"
              "createShortcut \\Windows\\Programs Vemlo-CE.lnk . VemloCE.exe\r\n"
              "createShortcut \"\\Windows\\Start Menu\\Programs\" Vemlo-CE.lnk . VemloCE.exe\r\n"
              "exit\r\n");

    // With the image in the install folder, the copy line names that folder as a dot and the
    // registry values name it as %P, which the loader replaces when it runs the script. Of the
    // three shortcut flags only the middle one is set, which yields the Programs line alone.
    LoadPlan installFolder{"Handheld\\HPC211SH3", false, true, "", {false, true, false}};
    EXPECT_EQ(
        GeneratedLines(installFolder),
        "copy Handheld\\HPC211SH3 . VemloCE.exe\r\n"
        "copy Images . VemloCE_SYS.dsk\r\n"
        "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 CurrentDir \"%P\"\r\n"
        "regString HKEY_CURRENT_USER SOFTWARE\\VemloCE\\Vemlo-CE\\Disks 1 DriveA "
        "\"%P\\VemloCE_SYS.DSK\"\r\n"
        "createShortcut \\Windows\\Programs Vemlo-CE.lnk . VemloCE.exe\r\n"
        "exit\r\n");
}

TEST(LoadScript, DocumentsFolderNamesAStorageCardInAnyCase) {
    // The argument is the whole loader format, not a bare folder, so the card's name is searched
    // for inside a longer text.
    EXPECT_EQ(DocumentsFolderFor("\"%s\" \"VemloCE\" \"\\Program Files\\VemloCE\""),
              "\\My Documents");
    EXPECT_EQ(DocumentsFolderFor("\"%s\" \"VemloCE\" \"\\STORAGE CARD\\VemloCE\""),
              "\\Storage Card\\My Documents");
    EXPECT_EQ(DocumentsFolderFor("\\storage card\\x"), "\\Storage Card\\My Documents");
    // Without the space the name is not that of the card, and the plain documents folder is used.
    EXPECT_EQ(DocumentsFolderFor("\\StorageCard\\x"), "\\My Documents");
    // Only the first 259 characters are looked at.
    EXPECT_EQ(DocumentsFolderFor(std::string(250, 'x') + "\\Storage Card"), "\\My Documents");
    // The name with its backslash has 13 characters, so 246 + 13 = 259 just fits. After 250
    // characters only nine of them are still looked at, which is why the line before finds no
    // card.
    EXPECT_EQ(DocumentsFolderFor(std::string(246, 'x') + "\\Storage Card"),
              "\\Storage Card\\My Documents");
}

TEST(LoaderCommandLine, FillsOnlyTheTwoConversions) {
    // The processor name replaces %s and the size replaces %ld. The rest of the format, with its
    // empty quoted fields, passes through unchanged.
    EXPECT_EQ(FormatLoaderCommandLine(
                  "\"%s\" \"VemloCE\" \"\\Program Files\\VemloCE\" %ld \"\" \"\" \"VemloCE.LOAD\"",
                  "SH3", 402000),
              "\"SH3\" \"VemloCE\" \"\\Program Files\\VemloCE\" 402000 \"\" \"\" \"VemloCE.LOAD\"");
    const std::string folder = "\\100%n%s%x";
    // A folder may itself contain percent signs. Once escaped they come out as plain text, so the
    // %n, %s and %x in this name are neither filled in nor rejected.
    EXPECT_EQ(FormatLoaderCommandLine("\"%s\" \"" + EscapePercent(folder) + "\" %ld", "ARM", 7),
              "\"ARM\" \"\\100%n%s%x\" 7");
    // A format must hold exactly one %s followed by one %ld. These rows have a missing, swapped,
    // extra or different conversion, or a lone percent sign at the end, and each gives no command
    // line at all.
    for (const char* bad : {"%s", "%ld %s", "%s %ld %s", "%s %n %ld", "%d %ld", "%s %ld %"}) {
        EXPECT_EQ(FormatLoaderCommandLine(bad, "SH3", 1), std::nullopt) << bad;
    }
}

} // namespace
} // namespace vemlo::test
