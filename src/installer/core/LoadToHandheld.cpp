/*
 * Carries out either a program start or a complete load, and reduces each ending to an Outcome
 * whose code and text are reported in one place. A load creates the script file, opens the loader,
 * asks the handheld for its processor, screen width and version, and picks the matching build from
 * those. The script gets the base text first and the generated lines second, and is closed before
 * Load runs. Afterwards the loader is closed and the script removed, whether the load succeeded or
 * not.
 */
#include "installer/core/LoadToHandheld.h"

#include "handheld/AppLoader.h"
#include "handheld/RemoteInterface.h"
#include "host/ProcessStart.h"
#include "installer/core/DeviceProfile.h"
#include "installer/core/InstallationFiles.h"
#include "installer/core/InstallerMessages.h"
#include "installer/core/InstallerSettings.h"
#include "installer/core/LoadScriptLines.h"
#include "installer/core/LoaderCommandLine.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace vemlo {

namespace {

// Inclusive, in pixels of the handheld's desktop width.
constexpr int IMAGE_IN_INSTALL_FOLDER_MIN_WIDTH = 480;

// A result of 0 means success, and the message is then ignored, so it may hold text even so.
struct Outcome {
    DWORD result;
    std::string message;
};

Outcome Failure(std::string_view message) {
    return {INSTALLER_FAILURE, std::string(message)};
}

std::string DownloadSite(const InstallerModule& module) {
    const StringSetting& site = settings::INSTALLER_DOWNLOAD_SITE;
    return module.settings != nullptr ? ReadSetting(*module.settings, site)
                                      : std::string(site.defaultValue);
}

// False when the resource is missing or the text could not be written. The stream stays open,
// since the generated lines have to follow in the same file.
bool WriteBaseScript(const InstallerModule& module, std::ofstream& script) {
    const ModuleResource* resource =
        FindModuleResource(module.resources, LOAD_FILE_TYPE, LOAD_FILE_ID);
    if (resource == nullptr) return false;
    // Stops at the first NUL, so padding after the text stays out of the script; without a NUL,
    // find returns npos and substr keeps the whole resource.
    const std::string_view text = resource->data.substr(0, resource->data.find('\0'));
    script.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes the buffered text out now, so that good() also reflects a failed write to disk.
    script.flush();
    return script.good();
}

// Asks the handheld, so the loader must be open. Each char is widened on its own, which is correct
// for ASCII names such as those in SHORTCUT_FOLDERS.
bool FolderExists(std::string_view folder) {
    PegFindData found{};
    const std::u16string wide(folder.begin(), folder.end());
    const HANDLE search = PegFindFirstFile(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    PegFindClose(search);
    return true;
}

// Steps between opening the loader and closing it; the script file is closed
// here when the load gets as far as running.
Outcome RunLoad(const InstallerModule& module, HWND owner, std::string_view format,
                std::ofstream& script) {
    PegSystemInfo system{};
    PegGetSystemInfo(&system);
    const ProcessorName* processor = FindProcessor(system.processorType);
    if (processor == nullptr) return Failure(UNSUPPORTED_CPU_TEXT);

    // A load without its base script would leave the handheld half set up.
    if (!WriteBaseScript(module, script)) return Failure(INTERNAL_ERROR_TEXT);

    const int width = PegGetDesktopDeviceCaps(HORZRES);
    const std::string_view deviceClass = DeviceClassFor(width);
    PegOsVersionInfo version{};
    // The structure's size has to be filled in before the version call.
    version.osVersionInfoSize = PEG_OSVERSIONINFO_SIZE;
    if (PegGetVersionEx(&version) == 0) return Failure(INTERNAL_ERROR_TEXT);
    const int versionCode = VersionCode(version.majorVersion, version.minorVersion, deviceClass);

    // An empty size means the desktop has no executable for this combination of class, version and
    // processor, which ends the load with the download message.
    const std::optional<std::uint32_t> executableSize =
        DesktopFileSize(ExecutablePath(deviceClass, versionCode, processor->shortName));
    if (!executableSize) {
        return Failure(MissingExecutableText(deviceClass, processor->longName, versionCode,
                                             DownloadSite(module)));
    }
    std::uint32_t sizeEstimate = *executableSize + SYSTEM_IMAGE_ALLOWANCE;
    LoadPlan plan;
    plan.executableFolder = ExecutableFolder(deviceClass, versionCode, processor->shortName);
    // The library is optional: when its file is missing, the copy line is left out, the estimate
    // grows by 0 and the load goes on.
    if (versionCode >= GAME_DISPLAY_MIN_VERSION) {
        const std::optional<std::uint32_t> librarySize =
            DesktopFileSize(GameDisplayLibraryPath(deviceClass, versionCode, processor->shortName));
        plan.copyGameDisplayLibrary = librarySize.has_value();
        sizeEstimate += librarySize.value_or(0);
    }
    // A version 2 device 240 wide gets the image in the documents folder, one 640 wide in the
    // installation folder; major version 1 uses the installation folder at any width.
    plan.imageInInstallFolder =
        version.majorVersion == 1 || width >= IMAGE_IN_INSTALL_FOLDER_MIN_WIDTH;
    if (!plan.imageInInstallFolder) plan.documentsFolder = DocumentsFolderFor(format);
    for (size_t i = 0; i < SHORTCUT_FOLDERS.size(); ++i) {
        plan.shortcutFolderExists[i] = FolderExists(SHORTCUT_FOLDERS[i]);
    }

    const std::string lines = GeneratedLines(plan);
    script.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    // Closing writes out what is still buffered, so the stream is checked only afterwards.
    script.close();
    if (!script) return Failure(INTERNAL_ERROR_TEXT);

    const std::optional<std::string> commandLine =
        FormatLoaderCommandLine(format, processor->shortName, sizeEstimate);
    // A malformed format is noticed only here, with the script already written but before the
    // loader copies anything.
    if (!commandLine) return Failure(INTERNAL_ERROR_TEXT);
    const DWORD result = Load(owner, commandLine->c_str());
    return {result, std::string(LoaderResultText(result))};
}

Outcome StartProgram(std::string_view commandLine) {
    // The caller hears of a program that did not start rather than a success.
    return StartProcess(commandLine) ? Outcome{0, {}} : Failure(INTERNAL_ERROR_TEXT);
}

// The file is created before the loader is opened, so a failure to create it needs no cleanup.
// From there on, each path reaches the removal at the end.
Outcome LoadThroughLoader(const InstallerModule& module, HWND owner, std::string_view format) {
    std::ofstream script(std::string(LOAD_SCRIPT_FILE), std::ios::binary | std::ios::trunc);
    if (!script) return Failure(NO_TEMPORARY_FILE_TEXT);
    // The text is preset for a failed Load_Init, whose code replaces the 0; otherwise RunLoad's
    // outcome replaces both.
    Outcome outcome{0, std::string(NO_COMMUNICATION_TEXT)};
    if (const DWORD opened = Load_Init(); opened != 0) {
        outcome.result = opened;
    } else {
        outcome = RunLoad(module, owner, format, script);
        // Paired with a successful Load_Init only, and reached however RunLoad returns.
        Load_Exit();
    }
    // Still open when RunLoad gave up early or was never called.
    if (script.is_open()) script.close();
    std::remove(std::string(LOAD_SCRIPT_FILE).c_str());
    return outcome;
}

} // namespace

// A null mode selects a load. A null text becomes an empty string, which as a load format lacks
// both conversions and so cannot succeed.
DWORD LoadToHandheld(const InstallerModule& module, HWND owner, const DWORD* mode,
                     const char* text) {
    const std::string_view argument = text != nullptr ? text : "";
    const Outcome outcome = mode != nullptr && *mode == START_PROGRAM_MODE
                                ? StartProgram(argument)
                                : LoadThroughLoader(module, owner, argument);
    // An empty showError suppresses the box, but the code is still returned.
    if (outcome.result != 0 && module.showError) module.showError(outcome.message, ERROR_CAPTION);
    return outcome.result;
}

} // namespace vemlo
