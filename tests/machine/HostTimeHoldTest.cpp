// Deterministic guest time held to the host's: a guest ahead waits the
// difference (a long one in slices), one a little behind runs on, and one
// far behind or whose clocks went back starts the hold again, never racing.
#include "machine/HostTimeHold.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

TEST(HostTimeHoldTest, AheadWaitsBehindStartsAgain) {
    HostTimeHold hold;
    constexpr uint64_t MAX = HostTimeHold::MAX_WAIT_US;
    constexpr uint64_t BEHIND = HostTimeHold::MAX_BEHIND_US;
    EXPECT_EQ(hold.WaitUs(5000, 70000), 0u) << "the first call starts the hold";
    EXPECT_EQ(hold.WaitUs(5000 + 3000, 70000 + 1000), 2000u) << "ahead by 2 ms";
    EXPECT_EQ(hold.WaitUs(5000 + 10 * MAX, 70000 + MAX), MAX) << "a long lead waits in slices";
    EXPECT_EQ(hold.WaitUs(5000 + 10 * MAX, 70000 + 10 * MAX + BEHIND), 0u) << "a little behind";
    // Far behind (a pause): the hold starts again here, with no catching up.
    const uint64_t guest = 5000 + 10 * MAX, host = 70000 + 20 * MAX;
    EXPECT_EQ(hold.WaitUs(guest, host), 0u);
    EXPECT_EQ(hold.WaitUs(guest + 500, host), 500u) << "measured from the new start";
    // Guest time that went back (a restart from power-on) starts it again too.
    EXPECT_EQ(hold.WaitUs(0, host), 0u);
    EXPECT_EQ(hold.WaitUs(700, host + 200), 500u);
    hold.Reset();
    EXPECT_EQ(hold.WaitUs(900000, host + 300), 0u) << "after a reset, no lead yet";
}

} // namespace
} // namespace vemlo::test
