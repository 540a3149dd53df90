// Timer channel 2's output as a function of time (in timer counts), valid from
// one change of the channel (a control word, a count, its gate) to the next.
// The timer describes it; the speaker plays it.
#pragma once

#include <cstdint>

namespace vemlo {

struct Channel2Wave {
    enum class Kind : uint8_t {
        Level,    // constant: level
        Periodic, // high while (t - origin) mod period lies in [highFrom, highTo)
        Steps,    // level before origin, the other level from origin on, and
                  // when pulse is not 0 level again from origin + pulse
    };
    Kind kind = Kind::Level;
    uint8_t level = 0;
    uint64_t origin = 0;
    uint32_t period = 0;
    uint32_t highFrom = 0;
    uint32_t highTo = 0;
    uint32_t pulse = 0;

    static Channel2Wave Constant(bool high) { return {Kind::Level, uint8_t(high)}; }
    static Channel2Wave Square(uint64_t origin, uint32_t period, uint32_t highFrom,
                               uint32_t highTo);
    static Channel2Wave Change(bool before, uint64_t at, uint32_t pulse);

    // The output at time t.
    bool At(uint64_t t) const;
    // The first time after t at which the output changes; UINT64_MAX for none.
    uint64_t NextEdge(uint64_t t) const;
};

} // namespace vemlo
