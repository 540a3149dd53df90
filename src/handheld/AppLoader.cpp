/*
 * Checks a load's command line and surroundings, then hands the script text to RunLoadScript,
 * whose result becomes the caller's. A connection must exist beforehand, because Load only asks
 * Connection for the device and gives up when there is none. The script runner is not reached
 * until the fields, size estimate, current directory and script file have all been accepted.
 */
#include "handheld/AppLoader.h"

#include "handheld/Connection.h"
#include "handheld/FoldedPath.h"
#include "handheld/LoadScriptRunner.h"
#include "handheld/LoaderWords.h"
#include "handheld/RemoteInterface.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vemlo {

namespace fs = std::filesystem;

namespace {

// Command-line fields.
enum : size_t {
    PROCESSOR,
    APPLICATION,
    INSTALL_FOLDER,
    SIZE_ESTIMATE,
    UNUSED_1,
    UNUSED_2,
    SCRIPT,
    // Comes out as 7, the exact field count Load insists on, so a new field goes above it.
    FIELDS
};

// One load at a time; a second caller hears that the handheld is busy.
std::mutex& LoadInProgress() {
    static std::mutex busy;
    return busy;
}

std::optional<std::string> ReadScript(const fs::path& desktop, const std::string& name) {
    // A leading slash marks a host path used as written; other names go below desktop, matched
    // without case and with ".." refused.
    const std::optional<fs::path> place =
        name.starts_with('/') ? std::optional(fs::path(name)) : PlaceUnder(desktop, name);
    if (!place) return std::nullopt;
    std::ifstream in(*place, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return std::nullopt;
    return text.str();
}

} // namespace

DWORD Load_Init() {
    return PegRapiInit() == S_OK ? LOAD_SUCCESS : LOAD_DISCONNECTED;
}

DWORD Load(HWND /*owner*/, const char* commandLine) {
    std::unique_lock busy(LoadInProgress(), std::try_to_lock);
    if (!busy) return LOAD_BUSY;
    const std::optional<DeviceFolder> device = Connection::Instance().Device();
    if (!device) return LOAD_DISCONNECTED;
    const std::vector<std::string> fields =
        SplitLoaderWords(commandLine != nullptr ? commandLine : "");
    if (fields.size() != FIELDS) return LOAD_INTERNAL_ERROR;
    std::uint64_t size = 0;
    const std::string& sizeText = fields[SIZE_ESTIMATE];
    const auto [end, error] =
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // The whole field has to be a number: "4096" passes, "4096K" stops at the K, and an empty
    // field fails.
    if (error != std::errc{} || end != sizeText.data() + sizeText.size())
        return LOAD_INTERNAL_ERROR;
    // An estimate equal to the free space still fits; a device that reports no limit skips the
    // test.
    if (device->info.storageBytes && size > *device->info.storageBytes) return LOAD_STORAGE_FULL;

    std::error_code cwdError;
    const LoadRequest request{fields[PROCESSOR], fields[INSTALL_FOLDER],
                              fs::current_path(cwdError)};
    const std::optional<std::string> script = ReadScript(request.desktop, fields[SCRIPT]);
    if (cwdError || !script) return LOAD_INTERNAL_ERROR;
    return RunLoadScript(*device, request, *script);
}

DWORD Load_Exit() {
    PegRapiUninit();
    return LOAD_SUCCESS;
}

} // namespace vemlo
