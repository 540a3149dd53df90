/*
 * Hands each step of the machine to the components registered for it. A step with a single
 * component is skipped when its pointer is null; a step with a list visits the components in the
 * order added, except that closing host ports goes backwards. Where a list answers through all_of,
 * the first false ends the walk: later components are not called, and nothing is undone for the
 * earlier ones.
 */
#include "machine/ComponentHooks.h"

#include <algorithm>
#include <ranges>

namespace vemlo {

bool ComponentHooks::ConfigureDisplay(Machine& machine) const {
    if (Display && !Display->ConfigureDisplay(machine)) return false;
    // Watchers hear of the display only once its setup has succeeded; with no display they are
    // told all the same.
    for (MachineWatcher* watcher : Watchers)
        watcher->DisplayConfigured(machine);
    return true;
}

bool ComponentHooks::BuildBiosRom(Machine& machine) const {
    return std::ranges::all_of(Rom,
                               [&](RomComponent* part) { return part->BuildBiosRom(machine); });
}

bool ComponentHooks::InitSerialPorts(Machine& machine) const {
    return std::ranges::all_of(
        Serial, [&](SerialComponent* serial) { return serial->InitSerialPorts(machine); });
}

// Ports opened before a failing component are not closed here; that is left to CloseHostPorts.
bool ComponentHooks::OpenHostPorts(Machine& machine) const {
    return std::ranges::all_of(
        Serial, [&](SerialComponent* serial) { return serial->OpenHostPorts(machine); });
}

bool ComponentHooks::CloseHostPorts(Machine& machine) const {
    // Every component closes, whatever an earlier one answered.
    bool closed = true;
    // The last added closes first. The call stands left of && so that an earlier false cannot
    // short-circuit it.
    for (SerialComponent* serial : std::views::reverse(Serial))
        closed = serial->CloseHostPorts(machine) && closed;
    return closed;
}

bool ComponentHooks::ConfigureDisks(Machine& machine) const {
    return std::ranges::all_of(
        Disks, [&](DiskComponent* disks) { return disks->ConfigureDisks(machine); });
}

void ComponentHooks::ResetRedirector(Machine& machine) const {
    if (Redirector) Redirector->ResetRedirector(machine);
}

void ComponentHooks::ReleaseRedirector(Machine& machine) const {
    if (Redirector) Redirector->ReleaseRedirector(machine);
}

void ComponentHooks::ResyncClock(Machine& machine) const {
    for (RomComponent* part : Rom)
        part->RequestClockResync(machine);
}

bool ComponentHooks::InitVideo(Machine& machine) const {
    return !Display || Display->InitVideo(machine);
}

bool ComponentHooks::InitHostGraphics(Machine& machine) const {
    return !Display || Display->InitHostGraphics(machine);
}

void ComponentHooks::WriteText(Machine& machine, std::string_view text, uint8_t attribute) const {
    if (Display) Display->WriteText(machine, text, attribute);
}

void ComponentHooks::RedrawScreen(Machine& machine) const {
    if (Display) Display->RedrawScreen(machine);
}

bool ComponentHooks::BootFromDrive(Machine& machine, uint8_t drive) const {
    return Boot && Boot->BootFromDrive(machine, drive);
}

void ComponentHooks::BootFailed(Machine& machine) const {
    for (MachineWatcher* watcher : Watchers)
        watcher->BootFailed(machine);
}

void ComponentHooks::UpdateSerialPorts(Machine& machine, uint32_t now) const {
    for (SerialComponent* serial : Serial)
        serial->UpdateSerialPorts(machine, now);
}

uint64_t ComponentHooks::UsUntilSerialLineFree(Machine& machine) const {
    uint64_t soonest = 0;
    for (SerialComponent* serial : Serial) {
        const uint64_t us = serial->UsUntilSerialLineFree(machine);
        // 0 from a component means no byte waits, so it stays out of the minimum, and 0 in soonest
        // means none found yet: answers 0, 300 and 120 give 120.
        if (us != 0 && (soonest == 0 || us < soonest)) soonest = us;
    }
    return soonest;
}

void ComponentHooks::CycleZoom(Machine& machine) const {
    if (Display) Display->CycleZoom(machine);
}

void ComponentHooks::DisplayRefreshed(Machine& machine) const {
    for (MachineWatcher* watcher : Watchers)
        watcher->DisplayRefreshed(machine);
}

} // namespace vemlo
