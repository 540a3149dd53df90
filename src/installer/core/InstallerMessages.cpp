/*
 * Supplies the installer's wording for two outcomes: the loader's result code, looked up in a
 * fixed table, and a missing build, described from device class, processor and version code.
 * Neither function shows anything; the text goes back to the caller.
 */
#include "installer/core/InstallerMessages.h"

#include "handheld/AppLoader.h"

#include <array>
#include <utility>

namespace vemlo {

namespace {

constexpr std::array<std::pair<DWORD, std::string_view>, 8> RESULT_TEXTS{{
    {LOAD_SUCCESS, "Load process completed successfully."},
    {LOAD_STORAGE_FULL,
     "Insufficient storage space on the WCE device.\n\nIf you receive this error when trying to "
     "install Vemlo-CE on a Flash Disk with sufficient storage space available, you will need to "
     "allocate at least 930Kb free storage memory on the WCE device (in System Properties). This "
     "is due to a limitation in some versions of Windows CE. This memory can be reclaimed once "
     "Vemlo-CE is installed."},
    {LOAD_CANCELLED, "Setup canceled by the user."},
    {LOAD_CLEANUP_FAILED, "Setup failure; clean-up cannot be performed on WCE device."},
    {LOAD_DISCONNECTED, "Communications with the WCE device have been disconnected."},
    {LOAD_NO_DIRECTORY, "Setup failure; cannot create the destination directory."},
    {LOAD_NO_REGISTRY_ENTRY, "Setup failure; cannot create the registry entry."},
    {LOAD_BUSY, "Another application is transferring a file to the WCE device."},
}};

// Keeps the leading zero of a minor version: 1 gives "01" and 11 gives "11". Only the last two
// digits of a larger value survive.
std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

} // namespace

std::string_view LoaderResultText(DWORD result) {
    for (const auto& [code, text] : RESULT_TEXTS) {
        if (code == result) return text;
    }
    // A code without an entry in the table gets the general internal error text, so the caller has
    // something to show for any result.
    return INTERNAL_ERROR_TEXT;
}

std::string MissingExecutableText(std::string_view deviceClass, std::string_view processorLongName,
                                  int versionCode, std::string_view downloadSite) {
    // Only the first letter of the class is looked at: "PPC" gives Palm-size, and anything else,
    // an empty class included, gives Handheld.
    const std::string_view kind = deviceClass.starts_with('P') ? "Palm-size" : "Handheld";
    // The version code is split into hundreds and remainder, so 211 reads as 2.11 and 300 as 3.00.
    return "This version of Vemlo-CE Setup does not contain a version of Vemlo-CE\nwhich is "
           "compatible with your WCE device!\n\nYou will need to download:\n\n'Vemlo-CE for " +
           std::string(kind) + ' ' + std::string(processorLongName) +
           " processor devices with Windows CE " + std::to_string(versionCode / 100) + '.' +
           TwoDigits(versionCode % 100) + "'\n\nfrom the Vemlo-CE website:\n\n\t" +
           std::string(downloadSite);
}

} // namespace vemlo
