// One program per user: a second start of the real program brings the first
// to the front and ends; the rule is per settings home.
#include "shell/SingleInstance.h"
#include "ChildProgram.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vemlo {
namespace {

TEST(SingleInstance, SecondProgramStartBringsTheFirstToTheFrontAndEnds) {
    SingleInstance first; // the key the program itself uses for this home
    ASSERT_TRUE(first.Claim());
    QSignalSpy fronted(&first, &SingleInstance::BringToFront);

    test::ChildProgram second(QStringLiteral(VEMLO_PC_PROGRAM), {});
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(test::WaitFor([&] { return second.Ended(); }, 20000))
        << "the second start did not end";
    EXPECT_EQ(second.ExitCode(), 0); // a normal exit, with status 0
    EXPECT_TRUE(test::WaitFor([&] { return fronted.count() == 1; }, 2000));
}

TEST(SingleInstance, TheLockIsHeldUntilTheFirstEnds) {
    const QString key = QStringLiteral("VemloPC-lock-test");
    auto first = std::make_unique<SingleInstance>(key);
    ASSERT_TRUE(first->Claim());
    QSignalSpy fronted(first.get(), &SingleInstance::BringToFront);
    {
        SingleInstance second(key);
        EXPECT_FALSE(second.Claim());
    }
    EXPECT_TRUE(test::WaitFor([&] { return fronted.count() == 1; }, 2000));
    first.reset();
    SingleInstance third(key);
    EXPECT_TRUE(third.Claim());
    // Another home is another user's instance.
    SingleInstance other(QStringLiteral("VemloPC-lock-test-other"));
    EXPECT_TRUE(other.Claim());
}

} // namespace
} // namespace vemlo
