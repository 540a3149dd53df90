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

// DOS key polls as FreeDOS makes them: each AH=0Bh call spends `inside`
// instructions in DOS with two empty key polls, then `outside` on its way
// back and in the program's loop before the next call.
struct DosPolls {
    uint64_t inside, outside;
    bool keyWaiting = false; // the key polls inside find a key: no empty poll
};

uint64_t DosPollStreak(GuestIdle& idle, uint64_t at, const DosPolls& p) {
    for (uint32_t i = 0; i <= IDLE_CALL_STREAK; ++i) {
        idle.DosKeyPoll(at);
        if (!p.keyWaiting) {
            idle.EmptyKeyPoll(at + p.inside / 2);
            idle.EmptyKeyPoll(at + p.inside);
        }
        at += p.inside + p.outside;
    }
    return at;
}

TEST(GuestIdleTest, DosKeyPollsCountOnlyWhatIsOutsideDos) {
    const CpuState cpu;
    struct Case {
        DosPolls polls;
        bool sleeps;
    };
    const uint64_t widest = IDLE_DOS_POLL_SPAN / IDLE_CALL_STREAK;
    for (const Case c : {
             Case{{550, 150}, true},         // a program that only waits
             Case{{5000, widest}, true},     // however long DOS takes inside
             Case{{550, widest + 1}, false}, // work between the checks
             Case{{550, 150, true}, false},  // a key is there
         }) {
        SCOPED_TRACE(testing::Message() << c.polls.inside << "/" << c.polls.outside);
        GuestIdle idle;
        DosPollStreak(idle, 1000, c.polls);
        EXPECT_EQ(idle.GuestWaiting(cpu), c.sleeps);
        EXPECT_FALSE(idle.GuestWaiting(cpu)) << "one sleep per streak";
    }
}

TEST(GuestIdleTest, AScreenChangeBreaksADosPollStreak) {
    const CpuState cpu;
    GuestIdle idle;
    uint64_t at = 0;
    for (uint32_t i = 0; i < IDLE_CALL_STREAK; ++i) {
        idle.DosKeyPoll(at);
        idle.EmptyKeyPoll(at + 500);
        at += 650;
    }
    idle.ScreenChanged();
    idle.DosKeyPoll(at);
    EXPECT_FALSE(idle.GuestWaiting(cpu));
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
