/*
 * Turns the machine's state sections into a file image and back, with file access kept outside the
 * stretch where the guest is held between instructions.
 */
#include "machine/MachineState.h"

#include "machine/Machine.h"
#include "machine/StateFile.h"

namespace vemlo {

bool SaveMachineState(Machine& machine, const std::string& path, std::string& error) {
    auto fail = [&](const std::string& reason) {
        error = "Cannot save the state to " + path + ": " + reason;
        return false;
    };
    if (!machine.Memory.Base()) return fail("the machine is not running");
    std::vector<uint8_t> image;
    // The image is complete when this returns, so the guest need not wait for the file write.
    machine.CallBetweenInstructions([&] { image = WriteStateImage(machine.States); });
    std::string reason;
    if (!WriteStateFile(path, image, reason)) return fail(reason);
    return true;
}

bool StageMachineState(Machine& machine, const std::string& path, std::string& error) {
    auto fail = [&](const std::string& reason) {
        error = "Cannot load the state " + path + ": " + reason;
        return false;
    };
    // Applying copies into the existing guest memory block, so there must be one.
    if (!machine.Memory.Base()) return fail("the machine is not running");
    std::vector<uint8_t> image;
    std::string reason;
    if (!ReadStateFile(path, image, reason) || !StageStateImage(machine.States, image, reason))
        return fail(reason);
    return true;
}

// Does no synchronising itself and needs a successful stage first: the expanded memory section,
// for one, dereferences its staged record.
void ApplyStagedState(Machine& machine) {
    ApplyStagedSections(machine.States);
}

void DiscardStagedState(Machine& machine) {
    DiscardStagedSections(machine.States);
}

bool LoadMachineState(Machine& machine, const std::string& path, std::string& error) {
    if (!StageMachineState(machine, path, error)) return false;
    // Only the replacement needs an instruction boundary; staging has already finished.
    machine.CallBetweenInstructions([&] { ApplyStagedState(machine); });
    return true;
}

} // namespace vemlo
