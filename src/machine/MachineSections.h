// The state sections of the machine core: CPU, guest memory, timer, speaker,
// interrupt controller, expanded memory and the run loop's pending work.
#pragma once

namespace vemlo {

class Machine;

// Called once, when the machine is built; the sections refer to it.
void AddMachineSections(Machine& machine);

} // namespace vemlo
