#include "pc/AssembledMachine.h"

#include "machine/MachineLifecycle.h"
#include "video/ScreenCapture.h"

namespace vemlo {

AssembledMachine::AssembledMachine(std::unique_ptr<SettingsBackend> backend, UserInterface& ui)
    : settings_(std::make_unique<SettingsStore>(std::move(backend))),
      machine_(std::make_unique<Machine>(*settings_, clock_, ui)),
      bios_(std::make_unique<Bios>(*machine_)), devices_(std::make_unique<BiosDevices>(*machine_)),
      serial_(std::make_unique<SerialPorts>(*machine_)),
      video_(std::make_unique<VideoComponent>(*machine_)),
      hostShare_(std::make_unique<HostShare>(*machine_)) {}

AssembledMachine::~AssembledMachine() {
    // The emulation thread uses every part below; it ends before they go.
    TeardownMachine(*machine_);
    ReleaseDisplay(display_);
}

void AssembledMachine::Install(std::string commandLine, int clientWidth, int clientHeight,
                               int hostDepth, DisplayWindowOps* window) {
    bios_->CommandLine = std::move(commandLine);
    bios_->Install();
    devices_->Install(*bios_);
    serial_->Install();
    DiskDrives& drives = devices_->drives;
    hostShare_->Install(
        [&drives](int drive) -> std::optional<FloppyImage> {
            const DiskDrive& floppy = drives.floppies[drive];
            if (!floppy.handle.IsOpen()) return std::nullopt;
            return FloppyImage{floppy.path, floppy.readOnly};
        },
        [&drives] {
            for (uint8_t drive : {0x00, 0x01, 0x80, 0x81})
                CloseDrive(drives, drive);
        });
    video_->UseDisplay(display_, clientWidth, clientHeight, hostDepth, window);
}

bool AssembledMachine::ScreenContainsText(std::string_view text) {
    MachineLockGuard lock(machine_->Lock);
    return vemlo::ScreenContainsText(video_->State, text);
}

} // namespace vemlo
