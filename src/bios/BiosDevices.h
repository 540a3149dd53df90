// The keyboard, the mouse and the disk drives with their native services,
// installed into a machine: the ROM build registers services 09h, 13h, 16h,
// 19h, 40h and those of the mouse driver, the start opens the drives, the
// hardware initialisation sets up the keyboard, and the boot loads a drive's
// first sector.
#pragma once

#include "bios/DiskDrive.h"
#include "bios/HostGraphicsKeys.h"
#include "bios/Keyboard.h"
#include "bios/MouseDriver.h"
#include "bios/TranslateHostKey.h"
#include "machine/BootComponent.h"
#include "machine/DiskComponent.h"
#include "machine/MachineWatcher.h"
#include "machine/RomComponent.h"

namespace vemlo {

class Bios;
class Machine;

class BiosDevices : public RomComponent,
                    public DiskComponent,
                    public BootComponent,
                    public MachineWatcher {
  public:
    explicit BiosDevices(Machine& machine);
    BiosDevices(const BiosDevices&) = delete;
    BiosDevices& operator=(const BiosDevices&) = delete;

    // Call after Bios::Install: the ROM build adds to the image the BIOS wrote.
    void Install(const Bios& bios);

    // A new ROM starts with every drive empty and registers these services.
    bool BuildBiosRom(Machine& m) override;
    bool ConfigureDisks(Machine& m) override;
    bool BootFromDrive(Machine& m, uint8_t drive) override;
    // With nothing to start, the machine waits for a key that restarts it;
    // the next ROM build gives service 09h back to the keyboard.
    void BootFailed(Machine& m) override;

    // User-interface thread, holding the MachineLock.
    bool TranslateHostKey(uint32_t message, uint32_t code, const KeyModifiers& modifiers) {
        return vemlo::TranslateHostKey(translation, keyboard, message, code, modifiers);
    }

    // The host graphics service owns the screen (true) or gives it back: INT
    // 16h and the display window's clicks change with it. Emulation thread.
    void UseHostGraphicsKeys(bool on);
    // The display window's mouse operation while the host graphics service
    // owns the screen; user-interface thread, holding the MachineLock.
    bool HostGraphicsClick(uint32_t message, int x, int y) {
        return ClickToKey(graphicsKeys, translation, keyboard, message, x, y);
    }

    Machine& machine;
    HostPathMap paths;
    DiskDrives drives;
    Keyboard keyboard;
    KeyTranslation translation;
    HostGraphicsKeys graphicsKeys;
    MouseDriver mouse;

  private:
    const Bios* bios_ = nullptr;
    // The keyboard's, the mouse driver's and the drives' state sections.
    void AddStateSections();
    void RegisterServices();
    void HostGraphicsKeyboard(CpuState& cpu) {
        HostGraphicsKeyboardService(graphicsKeys, keyboard, cpu);
    }
};

// The image paths of drives A:, B:, C:, D: in a machine state (empty for an
// empty drive), read without loading it; false with the reason.
bool SavedDrivePaths(std::span<const uint8_t> stateImage, std::array<std::string, 4>& paths,
                     std::string& error);

} // namespace vemlo
