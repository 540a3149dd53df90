// The optional speed limit: the guest held to an instruction rate, for
// programs that time themselves by delay loops written for a slow machine.
// The run loop paces in slices of about a millisecond of guest work against
// host time, so timer interrupts, keys and the display stay smooth. A guest
// that falls behind (it idled, or the host was busy) gets at most
// PACE_CATCH_UP_MS of the lost time back as a burst; the rest is forgiven.
// Likewise a wait that could not be made is not held against the guest later
// as a long stall: of its debt from before the last slice only
// PACE_CATCH_UP_MS is charged. The work counts each repetition of a repeated
// string instruction, not the instruction once.
#pragma once

#include "cpu/CycleTables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vemlo {

// What a user picks from: a name for the command line and the settings, a
// label for a page, and the processor whose clocks pace the guest (none: no
// limit). KiloInstructionsPerSecond is about what that processor averages,
// for a page that lists rates beside the presets.
struct SpeedPreset {
    std::string_view Name;
    std::string_view Label;
    uint32_t KiloInstructionsPerSecond;
    const CpuTiming* Timing;
};

inline constexpr std::array<SpeedPreset, 3> SPEED_PRESETS{{
    {"xt", "PC/XT 4.77 MHz", 330, &TIMING_8088},
    {"at", "AT 8 MHz", 1500, &TIMING_80286},
    {"fast", "Fast (no limit)", 0, nullptr},
}};

const SpeedPreset* FindSpeedPreset(std::string_view name);

inline constexpr uint32_t PACE_CATCH_UP_MS = 20;

class SpeedPacer {
  public:
    // kips: thousands of work units (instructions, or clocks under a
    // preset) per second, 0 for none. executed: the work run so far, at
    // guest time nowMs.
    void Start(uint32_t kips, uint32_t nowMs, uint64_t executed);
    uint32_t Kips() const { return kips_; }
    bool Active() const { return kips_ != 0; }
    // The executed count at which Pace wants to be called again.
    uint64_t NextAt() const { return nextAt_; }
    // The milliseconds to wait now so that the guest keeps to its rate.
    uint32_t Pace(uint32_t nowMs, uint64_t executed);

  private:
    uint32_t kips_ = 0;
    uint32_t startMs_ = 0;
    uint64_t startExecuted_ = 0;
    uint64_t lastExecuted_ = 0; // at the last Pace
    uint64_t nextAt_ = UINT64_MAX;
};

} // namespace vemlo
