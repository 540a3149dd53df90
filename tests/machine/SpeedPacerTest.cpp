// The speed limit's pacing against host time: a guest ahead of its rate
// waits the difference; one that fell behind gets only a short catch-up.
#include "machine/SpeedLimit.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

TEST(SpeedPacerTest, AheadWaitsBehindCatchesUpOnlyABit) {
    SpeedPacer pacer;
    pacer.Start(1000, 500, 0); // a million a second: 1000 a millisecond
    EXPECT_EQ(pacer.NextAt(), 1000u);
    EXPECT_EQ(pacer.Pace(500, 1000), 1u) << "a millisecond of work done at once";
    EXPECT_EQ(pacer.Pace(502, 10000), 8u);
    EXPECT_EQ(pacer.NextAt(), 11000u);
    EXPECT_EQ(pacer.Pace(510, 10000), 0u) << "on time";
    // Idle for a second: of the lost time only the catch-up is made good.
    EXPECT_EQ(pacer.Pace(1510, 11000), 0u);
    EXPECT_EQ(pacer.Pace(1510, 11000 + PACE_CATCH_UP_MS * 1000), 0u);
    EXPECT_EQ(pacer.Pace(1510, 11000 + PACE_CATCH_UP_MS * 1000 + 3000), 3u);
}

TEST(SpeedPacerTest, WaitNotMadeIsNotChargedLater) {
    SpeedPacer pacer;
    pacer.Start(1000, 0, 0);
    // A block move of 100 ms at once: owed in full.
    EXPECT_EQ(pacer.Pace(0, 100000), 100u);
    // That wait did not happen; a millisecond of work later only the
    // catch-up of the old debt is charged, not the 100 ms.
    EXPECT_EQ(pacer.Pace(1, 101000), 1 + PACE_CATCH_UP_MS);
    EXPECT_EQ(pacer.Pace(22, 102000), 1u) << "and the pace goes on from there";
}

TEST(SpeedPacerTest, PresetsByName) {
    EXPECT_EQ(FindSpeedPreset("xt")->Timing, &TIMING_8088);
    EXPECT_EQ(FindSpeedPreset("at")->Timing, &TIMING_80286);
    EXPECT_EQ(FindSpeedPreset("fast")->Timing, nullptr);
    EXPECT_EQ(FindSpeedPreset("turbo"), nullptr);
    SpeedPacer none;
    none.Start(0, 0, 0);
    EXPECT_FALSE(none.Active());
}

} // namespace
} // namespace vemlo::test
