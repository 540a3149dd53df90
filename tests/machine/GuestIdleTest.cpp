// The rule that turns idle calls into a sleep: a streak of calls close
// together, broken by a screen change; and the ROM wait probe's three answers.
#include "machine/GuestIdle.h"

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

// Makes IDLE_CALL_STREAK calls spacing instructions apart, starting at from.
uint64_t CallStreak(GuestIdle& idle, uint64_t from, uint64_t spacing) {
    for (uint32_t i = 0; i < IDLE_CALL_STREAK; ++i)
        idle.IdleCall(from + i * spacing);
    return from + IDLE_CALL_STREAK * spacing;
}

TEST(GuestIdleTest, AStreakOfCloseCallsSleepsOnce) {
    const CpuState cpu;
    struct Case {
        uint64_t spacing;
        bool sleeps;
    };
    const uint64_t widest = IDLE_STREAK_SPAN / (IDLE_CALL_STREAK - 1);
    for (const Case c :
         {Case{30, true}, Case{widest, true}, Case{widest + 1, false}, Case{1000, false}}) {
        SCOPED_TRACE(c.spacing);
        GuestIdle idle;
        CallStreak(idle, 5000, c.spacing);
        EXPECT_EQ(idle.Armed(), c.sleeps);
        EXPECT_EQ(idle.GuestWaiting(cpu), c.sleeps);
        EXPECT_FALSE(idle.GuestWaiting(cpu)) << "one sleep per streak";
        EXPECT_FALSE(idle.Armed());
    }
}

TEST(GuestIdleTest, AScreenChangeBreaksTheStreak) {
    GuestIdle idle;
    uint64_t at = 0;
    for (uint32_t i = 0; i + 1 < IDLE_CALL_STREAK; ++i)
        idle.IdleCall(at += 50);
    idle.ScreenChanged();
    idle.IdleCall(at += 50);
    EXPECT_FALSE(idle.Armed());
    // A new streak counts from the change.
    CallStreak(idle, at, 50);
    EXPECT_TRUE(idle.Armed());
}

RomWait probeAnswer = RomWait::Waiting;
RomWait Probe(void*, const CpuState&) {
    return probeAnswer;
}

TEST(GuestIdleTest, RomWaitLastsUntilTheProbeSaysItIsOver) {
    const CpuState cpu;
    GuestIdle idle;
    idle.ArmRomWait({Probe, nullptr});
    probeAnswer = RomWait::Waiting;
    EXPECT_TRUE(idle.GuestWaiting(cpu));
    probeAnswer = RomWait::Away; // in an interrupt handler
    EXPECT_FALSE(idle.GuestWaiting(cpu));
    EXPECT_TRUE(idle.Armed());
    probeAnswer = RomWait::Over;
    EXPECT_FALSE(idle.GuestWaiting(cpu));
    EXPECT_FALSE(idle.Armed());
    idle.ArmRomWait({Probe, nullptr});
    idle.Reset();
    EXPECT_FALSE(idle.Armed());
}

} // namespace
} // namespace vemlo::test
