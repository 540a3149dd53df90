// The cases where this CPU is defined to behave differently from the chip the
// vectors were recorded on. Every row says why.
#pragma once

#include "vemlo-cpu-tests/VectorCase.h"

#include <cstdint>
#include <span>

namespace vemlo::cputests {

enum class Treatment {
    Skip,            // the case is not run
    IgnoreFlags,     // run it, but leave the flags in IgnoredFlags out of the comparison
    MaskPushedFlags, // run it, and compare the flags image an interrupt pushed under the mask
};

struct Difference {
    const char* Cases;
    const char* Reason;
    bool (*Applies)(const VectorCase&);
    Treatment How;
    uint16_t IgnoredFlags = 0;
};

std::span<const Difference> DifferenceTable();

} // namespace vemlo::cputests
