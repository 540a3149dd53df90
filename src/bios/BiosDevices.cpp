#include "bios/BiosDevices.h"

#include "bios/Bios.h"
#include "bios/DiskBios.h"
#include "machine/Machine.h"

namespace vemlo {
BiosDevices::BiosDevices(Machine& owner)
    : machine(owner), paths(owner.Settings), keyboard(owner), mouse(owner) {
    drives.paths = &paths;
    drives.showMessage = [&owner](const std::string& text) {
        owner.Ui.ShowMessageBox(text, "Vemlo-PC", MessageIcon::Warning, MessageButtons::Ok);
    };
}

void BiosDevices::Install(const Bios& bios) {
    AddStateSections();
    ComponentHooks& hooks = machine.Components;
    hooks.BuildBiosRom = [this, &bios, romBuild = hooks.BuildBiosRom](Machine& m) {
        if (romBuild && !romBuild(m)) return false;
        // A new ROM starts with every drive empty; the start opens them again.
        for (uint8_t drive : {FIRST_FLOPPY, SECOND_FLOPPY, FIRST_HARD_DISK, SECOND_HARD_DISK})
            CloseDrive(drives, drive);
        drives.guestMemory = m.Memory.Base();
        drives.disketteTableOffset = bios.Layout().DisketteParameterTable;
        drives.fixedDiskTableOffset = bios.Layout().FixedDiskParameterTable;
        RegisterServices();
        RegisterMouseServices(mouse, bios.Layout().MouseDriverStub);
        return true;
    };
    hooks.ConfigureDisks = [this](Machine& m) {
        ConfigureDisks(drives, m.Settings);
        return true;
    };
    hooks.Devices.push_back(&keyboard);
    hooks.BootFromDrive = [this](Machine& m, uint8_t drive) {
        return vemlo::BootFromDrive(drives, m, drive);
    };
    // With nothing to start, the machine waits for a key that restarts it;
    // the next ROM build gives service 09h back to the keyboard.
    hooks.BootFailed = [](Machine& m) {
        RegisterBiosService(m.Services, KEYBOARD_INTERRUPT_TRAP, ServiceOf<BootstrapService>(m));
    };
}

void BiosDevices::UseHostGraphicsKeys(bool on) {
    // A top click that no key wait took belongs to the program that had the
    // mode: the next one to start it must not find it.
    graphicsKeys.topClickPending.store(false);
    if (on) {
        RegisterBiosService(machine.Services, KEYBOARD_BIOS_TRAP,
                            ServiceOf<&BiosDevices::HostGraphicsKeyboard>(*this));
    } else {
        BiosService service = ServiceOf<KeyboardBiosService>(keyboard);
        service.MayStore = KeyboardBiosServiceMayStore;
        RegisterBiosService(machine.Services, KEYBOARD_BIOS_TRAP, service);
    }
}

void BiosDevices::RegisterServices() {
    BiosServiceTable& table = machine.Services;
    UseHostGraphicsKeys(false);
    RegisterBiosService(table, DISK_TRAP, ServiceOf<DiskBiosService>(drives));
    RegisterBiosService(table, DISKETTE_TRAP, ServiceOf<DiskBiosService>(drives));
    RegisterBiosService(table, KEYBOARD_INTERRUPT_TRAP,
                        ServiceOf<KeyboardInterruptService>(keyboard));
    RegisterBiosService(table, BOOTSTRAP_TRAP, ServiceOf<BootstrapService>(machine));
}

} // namespace vemlo
