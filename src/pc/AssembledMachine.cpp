/*
 * Builds the machine from its parts, wires them together and reads the screen for callers outside
 * it. The constructor only creates the parts; Install then connects them through callbacks and
 * component lists. The object enters itself in two of those lists, which is how OpenHostPorts and
 * DisplayConfigured come to be called. The screen methods do their work inside
 * CallBetweenInstructions, so that none sees a guest instruction half done.
 */
#include "pc/AssembledMachine.h"

#include "machine/MachineLifecycle.h"
#include "video/ScreenCapture.h"
#include "video/ScreenRenderer.h"

namespace vemlo {

// Members are initialised in the order the header declares them, which this list follows: settings
// and clock must exist before the machine that is given them, and the machine before the parts
// built on it.
AssembledMachine::AssembledMachine(std::unique_ptr<SettingsBackend> backend, UserInterface& ui)
    : settings_(std::make_unique<SettingsStore>(std::move(backend))),
      machine_(std::make_unique<Machine>(*settings_, clock_, ui)),
      bios_(std::make_unique<Bios>(*machine_)), devices_(std::make_unique<BiosDevices>(*machine_)),
      serial_(std::make_unique<SerialPorts>(*machine_)),
      printer_(std::make_unique<Printer>(*machine_)),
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
    printer_->Install(); // beside the serial ports, after them
    DiskDrives& drives = devices_->drives;
    // Both callbacks hold a reference into devices_, so they must not run once it is gone.
    // hostShare_ is declared after devices_ and is therefore destroyed first.
    hostShare_->Install(
        [&drives](int drive) -> std::optional<FloppyImage> {
            const DiskDrive& floppy = drives.floppies[drive];
            if (!floppy.handle.IsOpen()) return std::nullopt;
            return FloppyImage{floppy.path, floppy.readOnly};
        },
        [&drives] {
            // BIOS drive numbers: 00h and 01h are floppy drives, 80h and 81h hard disks.
            for (uint8_t drive : {0x00, 0x01, 0x80, 0x81})
                CloseDrive(drives, drive);
        });
    video_->UseDisplay(display_, clientWidth, clientHeight, hostDepth, window);
    InstallPointer();
    InstallSettingsReport();
}

// Runs after serial_->Install(), so this entry stands behind any the serial ports added to the
// same list.
void AssembledMachine::InstallSettingsReport() {
    machine_->Components.Serial.push_back(this);
}

// Returns true even when problems were shown: they are a warning, not a failure to open.
bool AssembledMachine::OpenHostPorts(Machine& m) {
    problems_.ShowNew(m.Ui, CollectSettingsProblems(*settings_, *serial_));
    return true;
}

void AssembledMachine::InstallPointer() {
    BiosDevices& devices = *devices_;
    display_.Mouse.Normal = [&devices](uint32_t message, int guestY, int guestX, uint32_t flags) {
        return MouseInput(devices.mouse, message, guestY, guestX, flags);
    };
    // The position arrives with Y first, but HostGraphicsClick takes X first, so the two change
    // places here.
    display_.Mouse.ClickToKey = [&devices](uint32_t message, int guestY, int guestX, uint32_t) {
        return devices.HostGraphicsClick(message, guestX, guestY);
    };
    video_->HostGraphics.Links.UseGraphicsKeys = [&devices](bool on) {
        devices.UseHostGraphicsKeys(on);
    };
    machine_->Components.Watchers.push_back(this);
}

void AssembledMachine::DisplayConfigured(Machine& m) {
    MachineLockGuard lock(m.Lock);
    ResetMousePointer(devices_->mouse.state);
}

bool AssembledMachine::ScreenContainsText(std::string_view text) {
    bool found = false;
    // The lambda fills a local by reference, so it has to finish before the call returns. The
    // vemlo:: is needed because the plain name would find this method.
    machine_->CallBetweenInstructions(
        [&] { found = vemlo::ScreenContainsText(video_->State, text); });
    return found;
}

std::vector<std::string> AssembledMachine::ScreenText() {
    std::vector<std::string> lines;
    machine_->CallBetweenInstructions([&] { lines = ScreenTextLines(video_->State); });
    return lines;
}

bool AssembledMachine::WriteScreenshot(const std::string& path, std::string& error) {
    bool written = false;
    machine_->CallBetweenInstructions([&] {
        DisplayTick(video_->State, true); // everything in video memory onto the surface
        written = WriteSurfacePng(display_.Surface, path, &error);
    });
    return written;
}

bool AssembledMachine::WriteScreenPicture(const std::string& path, std::string& error) {
    bool written = false;
    machine_->CallBetweenInstructions([&] {
        DisplayTick(video_->State, true);
        // Read after the tick and in the same callback, so that size and surface belong together.
        // A content size of 640 by 400 gives the rectangle {0, 0, 640, 400}, and anything to its
        // right or below is left out.
        const DisplayLayout& layout = display_.Layout;
        written = WriteSurfacePng(display_.Surface,
                                  {0, 0, layout.ContentWidth, layout.ContentHeight}, path, &error);
    });
    return written;
}

} // namespace vemlo
