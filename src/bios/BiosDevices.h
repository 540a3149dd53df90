// The keyboard and the disk drives with their native services, installed into
// a machine: the ROM build registers services 09h, 13h, 16h, 19h and 40h, the
// start opens the drives, the hardware initialisation sets up the keyboard,
// and the boot loads a drive's first sector.
#pragma once

#include "bios/DiskDrive.h"
#include "bios/Keyboard.h"
#include "bios/TranslateHostKey.h"

namespace vemlo {

class Bios;
class Machine;

class BiosDevices {
public:
    explicit BiosDevices(Machine& machine);
    BiosDevices(const BiosDevices&) = delete;
    BiosDevices& operator=(const BiosDevices&) = delete;

    // Call after Bios::Install: the ROM build step is extended, not replaced.
    void Install(const Bios& bios);

    // User-interface thread, holding the MachineLock.
    bool TranslateHostKey(uint32_t message, uint32_t code) {
        return vemlo::TranslateHostKey(translation, keyboard, message, code);
    }

    Machine& machine;
    HostPathMap paths;
    DiskDrives drives;
    Keyboard keyboard;
    KeyTranslation translation;

private:
    void RegisterServices();
};

}  // namespace vemlo
