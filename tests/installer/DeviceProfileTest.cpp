// Processor names, device class and version code, for every row that decides
// which build of Vemlo-CE a handheld gets.
#include "installer/core/DeviceProfile.h"
#include "installer/core/InstallationFiles.h"
#include "installer/core/InstallerMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemlo::test {
namespace {

// Several type numbers share one name, such as 103, 10003 and 10004 for SH3. The short name ends
// up in folder and file names, the long one in the text shown to the user.
TEST(DeviceProfile, ProcessorTypesMapToTheirNames) {
    struct Case {
        DWORD type;
        const char* shortName;
        const char* longName;
    };
    const std::vector<Case> cases = {
        {103, "SH3", "Hitachi SH3"}, {10003, "SH3", "Hitachi SH3"}, {10004, "SH3", "Hitachi SH3"},
        {104, "SH4", "Hitachi SH4"}, {10005, "SH4", "Hitachi SH4"}, {1824, "ARM", "ARM"},
        {2080, "ARM", "ARM"},        {2336, "ARM", "ARM"},          {2577, "ARM", "ARM"},
        {70001, "ARM", "ARM"},       {4000, "MIPS", "MIPS"},
    };
    for (const Case& c : cases) {
        const ProcessorName* name = FindProcessor(c.type);
        // The assertion ends the test on a null result, which the two lines after it would
        // otherwise dereference.
        ASSERT_NE(name, nullptr) << c.type;
        EXPECT_EQ(name->shortName, c.shortName) << c.type;
        EXPECT_EQ(name->longName, c.longName) << c.type;
    }
    // An unknown type gives a null pointer, not a default name. 10002, 2578 and 4001 lie right
    // beside listed numbers, so a lookup by range instead of exact value would fail here.
    for (DWORD unsupported : {0u, 386u, 10002u, 2578u, 4001u}) {
        EXPECT_EQ(FindProcessor(unsupported), nullptr) << unsupported;
    }
}

TEST(DeviceProfile, DeviceClassAndVersionCode) {
    // The class turns on the screen width alone, and 320 is the first width that counts as HPC.
    EXPECT_EQ(DeviceClassFor(319), "PPC");
    EXPECT_EQ(DeviceClassFor(320), "HPC");
    struct Case {
        DWORD major, minor;
        int width;
        int code;
    };
    // One version can give two codes by class: 2.11 stays 211 at width 640 but becomes 201 at 240,
    // while 3.0 becomes 211 at 640 and stays 300 at 240. In the PPC rows 2.12 falls back to 200,
    // and 2.1 and 2.10 both give 201.
    const std::vector<Case> cases = {
        {1, 0, 480, 100},  {1, 1, 240, 100},  {2, 1, 640, 201},  {2, 10, 240, 201},
        {2, 11, 640, 211}, {2, 11, 240, 201}, {2, 0, 640, 200},  {2, 12, 240, 200},
        {3, 0, 640, 211},  {3, 0, 240, 300},  {4, 20, 240, 300}, {4, 20, 800, 211},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionCode(c.major, c.minor, DeviceClassFor(c.width)), c.code)
            << c.major << '.' << c.minor << " width " << c.width;
    }
}

TEST(DeviceProfile, InstallationFileNames) {
    // Class, code and short processor name are joined without separators, and the processor is
    // repeated as the last extension of the files inside.
    EXPECT_EQ(ExecutableFolder("HPC", 211, "SH3"), "Handheld\\HPC211SH3");
    EXPECT_EQ(ExecutablePath("HPC", 211, "SH3"), "Handheld\\HPC211SH3\\VemloCE.EXE.SH3");
    EXPECT_EQ(GameDisplayLibraryPath("PPC", 300, "ARM"), "Handheld\\PPC300ARM\\GX.dll.ARM");
}

TEST(InstallerMessages, ResultTextsAndMissingExecutable) {
    EXPECT_EQ(LoaderResultText(0), "Load process completed successfully.");
    EXPECT_EQ(LoaderResultText(7), "Setup failure; cannot create the destination directory.");
    EXPECT_EQ(LoaderResultText(10),
              "Another application is transferring a file to the WCE device.");
    EXPECT_TRUE(
        LoaderResultText(1).starts_with("Insufficient storage space on the WCE device.\n\n"));
    // Codes without a text of their own share the internal error text.
    for (DWORD other : {3u, 4u, 9u, 11u, 0xFFFFu})
        EXPECT_EQ(LoaderResultText(other), INTERNAL_ERROR_TEXT);

    // The class is spelled out for the user, PPC as Palm-size and HPC as Handheld, and the code is
    // printed with two decimals, so 201 reads 2.01 and 300 reads 3.00.
    EXPECT_EQ(MissingExecutableText("PPC", "Hitachi SH3", 201, "https://example.test/get"),
              "This version of Vemlo-CE Setup does not contain a version of Vemlo-CE\nwhich is "
              "compatible with your WCE device!\n\nYou will need to download:\n\n'Vemlo-CE for "
              "Palm-size Hitachi SH3 processor devices with Windows CE 2.01'\n\nfrom the Vemlo-CE "
              "website:\n\n\thttps://example.test/get");
    EXPECT_NE(MissingExecutableText("HPC", "MIPS", 300, "x")
                  .find("'Vemlo-CE for Handheld MIPS processor "
                        "devices with Windows CE 3.00'"),
              std::string::npos);
}

} // namespace
} // namespace vemlo::test
