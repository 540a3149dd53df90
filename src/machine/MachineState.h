// Saving the whole machine to a state file and loading it back. A save
// takes its sections between two guest instructions; a load reads and checks
// the whole file first (every section staged, see machine/StateSection.h) and
// replaces the machine only then, so a failure leaves it exactly as it was.
// Each error names the file and the reason.
#pragma once

#include <string>

namespace vemlo {

class Machine;

// Any thread but the emulation thread, with the machine started (running,
// suspended or stopped).
bool SaveMachineState(Machine& machine, const std::string& path, std::string& error);
bool LoadMachineState(Machine& machine, const std::string& path, std::string& error);

// The two halves of a load, for a start from a state: staging on the user
// interface thread once the machine is started, applying between two guest
// instructions (the boot step) or discarding.
bool StageMachineState(Machine& machine, const std::string& path, std::string& error);
void ApplyStagedState(Machine& machine);
void DiscardStagedState(Machine& machine);

} // namespace vemlo
