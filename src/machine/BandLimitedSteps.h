// A level that changes at exact times, turned into samples without aliasing:
// every change adds a band-limited step (a windowed sinc, placed to a
// fraction of a sample) instead of jumping between two samples, so a tone's
// pitch and the width of a one-bit pulse survive the sample rate. A DC blocker
// follows, as the coupling of a real speaker does: a level that stays put
// fades to silence, and the output leaves and enters silence without a jump.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vemlo {

class BandLimitedSteps {
  public:
    // Positions are in 1/PHASES of a sample.
    static constexpr uint32_t PHASES = 32;
    static constexpr uint32_t TAPS = 16;
    // Full-scale output of a level of 1 (before the DC blocker).
    static constexpr float AMPLITUDE = 14000.0f;
    // The DC blocker's pole, for a corner near 10 Hz: the lowest tone channel
    // 2 can make (18 Hz) passes, a held level fades in a fraction of a second.
    static constexpr float DC_POLE = 0.9987f;

    // The level becomes `level` (0 to 1) at position. The caller has emitted
    // the samples before it first, so that its taps fall on samples not yet
    // emitted and within reach of the buffer.
    void Change(uint64_t position, float level);
    // Appends the samples before sample `end`.
    void Emit(uint64_t end, std::vector<int16_t>& out);
    // The next sample to emit, and a jump over silence to sample `next`.
    uint64_t Next() const { return next_; }
    void SkipTo(uint64_t next);
    // The level after every change so far.
    float Target() const { return target_; }
    // Nothing left to emit but silence: every step has rung out and the DC
    // blocker has let go of the level.
    bool Settled() const;

  private:
    static constexpr uint32_t BUFFER = 2 * TAPS; // a power of two above TAPS
    static_assert(BUFFER > TAPS && (BUFFER & (BUFFER - 1)) == 0);

    std::array<float, BUFFER> deltas_{};
    uint64_t next_ = 0;
    uint64_t quietFrom_ = 0; // no step reaches a sample from here on
    float target_ = 0;
    float level_ = 0; // the band-limited level of the last sample emitted
    float blocked_ = 0;
};

} // namespace vemlo
