// Steps one instruction and returns the clocks it took on the processor of a
// CpuTiming (see CycleTables.h): the row's static part from the bytes before
// it runs, the data-dependent part (a jump taken, the repetitions of a string
// instruction, a shift's count) from what it did.
#pragma once

#include "cpu/CpuState.h"
#include "cpu/CycleTables.h"

namespace vemlo {

uint32_t TimedStep(CpuState& cpu, const CpuTiming& timing);

} // namespace vemlo
