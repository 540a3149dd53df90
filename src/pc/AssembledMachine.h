// The emulated PC put together from its parts: the machine core, the native
// BIOS with its keyboard, mouse, disk drives and serial ports, and the video
// subsystem with the display of its window. The desktop program and the
// headless runner build the same machine through this; only the settings
// backend, the user interface and the window (or its absence) differ. No Qt
// here.
#pragma once

#include "bios/Bios.h"
#include "bios/BiosDevices.h"
#include "bios/Printer.h"
#include "bios/SerialPorts.h"
#include "host/Clock.h"
#include "host/SettingsStore.h"
#include "hostshare/HostShare.h"
#include "machine/Machine.h"
#include "pc/SettingsProblems.h"
#include "video/Display.h"
#include "video/VideoComponent.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

class AssembledMachine final : SerialComponent, MachineWatcher {
  public:
    AssembledMachine(std::unique_ptr<SettingsBackend> backend, UserInterface& ui);
    ~AssembledMachine();
    AssembledMachine(const AssembledMachine&) = delete;
    AssembledMachine& operator=(const AssembledMachine&) = delete;

    // Installs the BIOS, its devices and the display of a window with the
    // given client size and host depth (no window: a headless display).
    void Install(std::string commandLine, int clientWidth, int clientHeight, int hostDepth,
                 DisplayWindowOps* window);

    // True when the displayed text page shows the text, read between two
    // guest instructions (see Machine::CallBetweenInstructions).
    bool ScreenContainsText(std::string_view text);
    // The rows of the displayed text page (UTF-8), and the display surface
    // with all of video memory drawn, written as PNG; both between two guest
    // instructions. False with error set when the file cannot be written.
    std::vector<std::string> ScreenText();
    bool WriteScreenshot(const std::string& path, std::string& error);
    // Only the part of the surface that holds the current picture: the
    // screen of the mode at its own size.
    bool WriteScreenPicture(const std::string& path, std::string& error);

    SettingsStore& Settings() { return *settings_; }
    Machine& GetMachine() { return *machine_; }
    BiosDevices& Devices() { return *devices_; }
    SerialPorts& Serial() { return *serial_; }
    Printer& GetPrinter() { return *printer_; }
    Video& VideoState() { return video_->State; }
    Display& GetDisplay() { return display_; }
    Redirector& GetRedirector() { return hostShare_->GetRedirector(); }

  private:
    // The display window's two mouse operations and the host graphics
    // service's keyboard switch.
    void InstallPointer();
    // Once the host ports are open, what of the settings could not be used.
    void InstallSettingsReport();
    // Once the host ports are open, the settings problems not shown before.
    bool OpenHostPorts(Machine& m) override;
    // A newly configured display starts with the pointer in the middle.
    void DisplayConfigured(Machine& m) override;

    std::unique_ptr<SettingsStore> settings_;
    SystemClock clock_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<Bios> bios_;
    std::unique_ptr<BiosDevices> devices_;
    std::unique_ptr<SerialPorts> serial_;
    std::unique_ptr<Printer> printer_;
    std::unique_ptr<VideoComponent> video_;
    std::unique_ptr<HostShare> hostShare_;
    Display display_;
    SettingsProblemReport problems_;
};

} // namespace vemlo
