#include "machine/BandLimitedSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemlo {

namespace {

// About 20 kHz at 48 kHz: the pass band ends below the Nyquist frequency, so
// the taps' short window still rejects the images above it.
constexpr double CUTOFF = 0.42;
// Below half a step of the output the blocked signal is silence.
constexpr float SILENT = 0.5f / BandLimitedSteps::AMPLITUDE;

using Kernel = std::array<std::array<float, BandLimitedSteps::TAPS>, BandLimitedSteps::PHASES>;

// Per phase, the sinc of the step's derivative, centred TAPS/2 samples after
// its position and shifted by the phase, under a Blackman window; each row
// sums to 1 so that a step settles at exactly its new level.
Kernel MakeKernel() {
    Kernel kernel{};
    constexpr double pi = std::numbers::pi;
    constexpr int taps = int(BandLimitedSteps::TAPS);
    for (uint32_t phase = 0; phase < BandLimitedSteps::PHASES; ++phase) {
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            const double x = k + 0.5 - taps / 2.0 - double(phase) / BandLimitedSteps::PHASES;
            const double arg = 2 * CUTOFF * x;
            const double sinc = arg == 0 ? 1 : std::sin(pi * arg) / (pi * arg);
            const double w = (x + taps / 2.0) / taps; // 0 .. 1 across the taps
            const double window = 0.42 - 0.5 * std::cos(2 * pi * w) + 0.08 * std::cos(4 * pi * w);
            kernel[phase][size_t(k)] = float(sinc * std::max(0.0, window));
            sum += kernel[phase][size_t(k)];
        }
        for (float& tap : kernel[phase])
            tap = float(tap / sum);
    }
    return kernel;
}

const Kernel KERNEL = MakeKernel();

} // namespace

void BandLimitedSteps::Change(uint64_t position, float level) {
    const float delta = level - target_;
    if (delta == 0) return;
    target_ = level;
    const uint64_t sample = std::max(position / PHASES, next_);
    const auto& taps = KERNEL[position % PHASES];
    for (uint32_t k = 0; k < TAPS; ++k)
        deltas_[(sample + k) & (BUFFER - 1)] += delta * taps[k];
    quietFrom_ = std::max(quietFrom_, sample + TAPS);
}

void BandLimitedSteps::Emit(uint64_t end, std::vector<int16_t>& out) {
    for (; next_ < end; ++next_) {
        float& delta = deltas_[next_ & (BUFFER - 1)];
        const float level = level_ + delta;
        delta = 0;
        blocked_ = level - level_ + DC_POLE * blocked_;
        level_ = level;
        const float sample = std::clamp(blocked_ * AMPLITUDE, -32767.0f, 32767.0f);
        out.push_back(int16_t(std::lround(sample)));
    }
}

void BandLimitedSteps::SkipTo(uint64_t next) {
    // Only a settled output may skip: nothing is left in the deltas.
    level_ = target_;
    blocked_ = 0;
    next_ = std::max(next_, next);
    quietFrom_ = std::max(quietFrom_, next_);
}

bool BandLimitedSteps::Settled() const {
    return next_ >= quietFrom_ && std::fabs(blocked_) < SILENT;
}

} // namespace vemlo
