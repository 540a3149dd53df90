#include "machine/SpeedLimit.h"

namespace vemlo {

const SpeedPreset* FindSpeedPreset(std::string_view name) {
    for (const SpeedPreset& preset : SPEED_PRESETS)
        if (preset.Name == name) return &preset;
    return nullptr;
}

void SpeedPacer::Start(uint32_t kips, uint32_t nowMs, uint64_t executed) {
    kips_ = kips;
    startMs_ = nowMs;
    startExecuted_ = executed;
    lastExecuted_ = executed;
    // One slice is the work of a millisecond.
    nextAt_ = kips != 0 ? executed + kips : UINT64_MAX;
}

uint32_t SpeedPacer::Pace(uint32_t nowMs, uint64_t executed) {
    nextAt_ = executed + kips_;
    const uint64_t dueMs = (executed - startExecuted_) / kips_;
    const uint32_t elapsedMs = nowMs - startMs_;
    // The work since the last call is owed in full; more than a catch-up's
    // worth of debt from before it is a wait that did not happen (the guest
    // ran on where it could not be held), and is not charged now.
    const uint64_t owedMs = (executed - lastExecuted_) / kips_ + PACE_CATCH_UP_MS;
    lastExecuted_ = executed;
    if (dueMs > elapsedMs + owedMs) {
        startMs_ = nowMs;
        // Modular: only the difference from a later count is ever used.
        startExecuted_ = executed - owedMs * kips_;
        return uint32_t(owedMs);
    }
    if (dueMs > elapsedMs) return uint32_t(dueMs - elapsedMs);
    if (elapsedMs - dueMs > PACE_CATCH_UP_MS) {
        startMs_ = nowMs - PACE_CATCH_UP_MS;
        startExecuted_ = executed;
    }
    return 0;
}

} // namespace vemlo
