// Connection and what the handheld reports about itself.
#include "handheld/Connection.h"
#include "handheld/RemoteInterface.h"

#include <cstring>

namespace vemlo {

void UseHandheldSettings(const SettingsStore* settings) {
    Connection::Instance().UseSettings(settings);
}

HRESULT PegRapiInit() {
    return Connection::Instance().Connect();
}

HRESULT PegRapiUninit() {
    return Connection::Instance().Disconnect();
}

void PegGetSystemInfo(PegSystemInfo* info) {
    if (info == nullptr) return;
    // Clearing comes before the device check, so without a handheld the caller sees zeros and not
    // leftover memory.
    std::memset(info, 0, sizeof *info);
    const std::optional<DeviceFolder> device = Connection::Instance().Device();
    if (!device) return;
    // These figures are the same for all handhelds; only the processor type comes from the
    // device's own description.
    info->pageSize = 4096;
    info->activeProcessorMask = 1;
    info->numberOfProcessors = 1;
    info->processorType = device->info.processorType;
    info->allocationGranularity = 65536;
}

int PegGetDesktopDeviceCaps(int index) {
    const std::optional<DeviceFolder> device = Connection::Instance().Device();
    // A result of 0 can mean an unsupported index or no handheld.
    return device && index == HORZRES ? device->info.horizontalResolution : 0;
}

BOOL PegGetVersionEx(PegOsVersionInfo* info) {
    // The caller must fill in the size beforehand. On this failure, and when no handheld is
    // connected, the structure is left as it was.
    if (info == nullptr || info->osVersionInfoSize != PEG_OSVERSIONINFO_SIZE) return 0;
    const std::optional<DeviceFolder> device = Connection::Instance().Device();
    if (!device) return 0;
    std::memset(info, 0, sizeof *info);
    // Clearing the structure also wiped the size the caller had set, so it is put back for the
    // next call.
    info->osVersionInfoSize = PEG_OSVERSIONINFO_SIZE;
    info->majorVersion = device->info.majorVersion;
    info->minorVersion = device->info.minorVersion;
    info->platformId = VER_PLATFORM_WIN32_CE;
    return 1;
}

} // namespace vemlo
