/*
 * Connects the keyboard, mouse and disk drives to the machine's hooks and its table of native
 * services. Install puts the object on the hook lists; each ROM build then closes the drives,
 * takes the table offsets from the BIOS layout and registers the services afresh. Between builds,
 * a failed boot or the host graphics service swaps single entries of that table, and the next
 * build puts the usual ones back.
 */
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

// Keeps a pointer to bios, which must outlive this object's ROM builds.
void BiosDevices::Install(const Bios& bios) {
    AddStateSections();
    bios_ = &bios;
    ComponentHooks& hooks = machine.Components;
    hooks.Rom.push_back(this);
    hooks.Disks.push_back(this);
    hooks.Devices.push_back(&keyboard);
    hooks.Boot = this;
    hooks.Watchers.push_back(this);
}

bool BiosDevices::BuildBiosRom(Machine& m) {
    // The start opens the drives again.
    for (uint8_t drive : {FIRST_FLOPPY, SECOND_FLOPPY, FIRST_HARD_DISK, SECOND_HARD_DISK})
        CloseDrive(drives, drive);
    // The offsets are copies, so they are taken again at each build, after the BIOS has laid out
    // its image and emptied the service table.
    drives.guestMemory = m.Memory.Base();
    drives.disketteTableOffset = bios_->Layout().DisketteParameterTable;
    drives.fixedDiskTableOffset = bios_->Layout().FixedDiskParameterTable;
    RegisterServices();
    RegisterMouseServices(mouse, bios_->Layout().MouseDriverStub);
    return true;
}

bool BiosDevices::ConfigureDisks(Machine& m) {
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    vemlo::ConfigureDisks(drives, m.Settings);
    return true;
}

bool BiosDevices::BootFromDrive(Machine& m, uint8_t drive) {
    return vemlo::BootFromDrive(drives, m, drive);
}

void BiosDevices::BootFailed(Machine& m) {
    // The keyboard interrupt now runs the bootstrap service, so a key starts another boot attempt.
    RegisterBiosService(m.Services, KEYBOARD_INTERRUPT_TRAP, ServiceOf<BootstrapService>(m));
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
        service.Stores = KeyboardBiosServiceStores;
        RegisterBiosService(machine.Services, KEYBOARD_BIOS_TRAP, service);
    }
}

void BiosDevices::RegisterServices() {
    BiosServiceTable& table = machine.Services;
    // Also drops a click left pending and takes the keyboard BIOS trap back if host graphics held
    // it at the reset.
    UseHostGraphicsKeys(false);
    RegisterBiosService(table, DISK_TRAP, ServiceOf<DiskBiosService>(drives));
    RegisterBiosService(table, DISKETTE_TRAP, ServiceOf<DiskBiosService>(drives));
    RegisterBiosService(table, KEYBOARD_INTERRUPT_TRAP,
                        ServiceOf<KeyboardInterruptService>(keyboard));
    RegisterBiosService(table, BOOTSTRAP_TRAP, ServiceOf<BootstrapService>(machine));
}

} // namespace vemlo
