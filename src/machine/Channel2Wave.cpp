/*
 * Holds a one-bit wave as a rule over time (constant, periodic, or one change with an optional
 * end), so the level and next edge at a time are computed without stepping through earlier ones.
 */
#include "machine/Channel2Wave.h"

namespace vemlo {

Channel2Wave Channel2Wave::Square(uint64_t origin, uint32_t period, uint32_t highFrom,
                                  uint32_t highTo) {
    // A count of 1 in the periodic modes leaves no low (or no high) part.
    if (period == 0 || highFrom >= highTo) return Constant(false);
    if (highTo - highFrom >= period) return Constant(true);
    return {Kind::Periodic, 0, origin, period, highFrom, highTo, 0};
}

Channel2Wave Channel2Wave::Change(bool before, uint64_t at, uint32_t pulse) {
    return {Kind::Steps, uint8_t(before), at, 0, 0, 0, pulse};
}

bool Channel2Wave::At(uint64_t t) const {
    switch (kind) {
    case Kind::Level:
        return level;
    // With origin 100 and period 10, time 97 has phase 7; the outer remainder turns time 90's
    // result of 10 into 0.
    case Kind::Periodic: {
        // Before its origin the wave is taken as running already.
        const uint64_t phase =
            t >= origin ? (t - origin) % period : (period - (origin - t) % period) % period;
        return phase >= highFrom && phase < highTo;
    }
    case Kind::Steps:
        // A pulse of 0 makes the change permanent; a change at 50 with pulse 4 covers 50 to 53.
        if (t < origin || (pulse != 0 && t - origin >= pulse)) return level;
        return !level;
    }
    return false;
}

uint64_t Channel2Wave::NextEdge(uint64_t t) const {
    switch (kind) {
    case Kind::Level:
        return UINT64_MAX;
    case Kind::Periodic: {
        const uint64_t start = t >= origin ? origin + (t - origin) / period * period
                                           : origin - ((origin - t) / period + 1) * period;
        // Edges must lie strictly after t: from origin 100, period 10, high 3 to 7, time 108
        // yields 113.
        for (uint64_t base = start;; base += period) {
            if (base + highFrom > t) return base + highFrom;
            if (base + highTo > t) return base + highTo;
        }
    }
    case Kind::Steps:
        if (t < origin) return origin;
        if (pulse != 0 && t < origin + pulse) return origin + pulse;
        return UINT64_MAX;
    }
    return UINT64_MAX;
}

} // namespace vemlo
