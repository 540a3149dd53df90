#include "BiosDevices.h"

#include "DiskBios.h"
#include "bios/Bios.h"
#include "machine/Machine.h"

namespace vemlo {
namespace {

template <typename Object, void (*Service)(Object&, CpuState&)> BiosService Bind(Object& object) {
    return {[](void* context, CpuState& cpu) { Service(*static_cast<Object*>(context), cpu); },
            &object};
}

} // namespace

BiosDevices::BiosDevices(Machine& machine)
    : machine(machine), paths(machine.Settings), keyboard(machine), mouse(machine) {
    drives.paths = &paths;
    drives.showMessage = [&machine](const std::string& text) {
        machine.Ui.ShowMessageBox(text, "Vemlo-PC", MessageIcon::Warning, MessageButtons::Ok);
    };
}

void BiosDevices::Install(const Bios& bios) {
    ComponentHooks& hooks = machine.Components;
    hooks.BuildBiosRom = [this, &bios, romBuild = hooks.BuildBiosRom](Machine& m) {
        if (romBuild && !romBuild(m)) return false;
        // A new ROM starts with every drive empty; the start opens them again.
        for (uint8_t drive : {0x00, 0x01, 0x80, 0x81})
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
    hooks.InitKeyboard = [this](Machine&) { return InitKeyboard(keyboard); };
    hooks.BootFromDrive = [this](Machine& m, uint8_t drive) {
        return vemlo::BootFromDrive(drives, keyboard, m, drive);
    };
}

void BiosDevices::UseHostGraphicsKeys(bool on) {
    if (on) {
        RegisterBiosService(machine.Services, 0x16,
                            Bind<HostGraphicsKeys, HostGraphicsKeyboardService>(graphicsKeys));
    } else {
        RegisterBiosService(machine.Services, 0x16,
                            {[](void*, CpuState& cpu) { KeyboardBiosService(cpu); }, nullptr});
    }
}

void BiosDevices::RegisterServices() {
    BiosServiceTable& table = machine.Services;
    UseHostGraphicsKeys(false);
    RegisterBiosService(table, 0x13, Bind<DiskDrives, DiskBiosService>(drives));
    RegisterBiosService(table, 0x40, Bind<DiskDrives, DiskBiosService>(drives));
    RegisterBiosService(table, 0x09, Bind<Keyboard, KeyboardInterruptService>(keyboard));
    RegisterBiosService(
        table, 0x19,
        {[](void* context, CpuState&) { BootstrapService(*static_cast<Machine*>(context)); },
         &machine});
}

} // namespace vemlo
