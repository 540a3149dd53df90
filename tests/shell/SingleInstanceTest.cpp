// One program per user: a second start of the real program brings the first
// to the front and ends; the rule is per settings home.
#include "shell/app/SingleInstance.h"
#include "shell/ChildProgram.h"
#include "shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUrl>

namespace vemlo::test {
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

TEST(SingleInstance, OnlyExistingFilesByTheirFullNamesAreHandedOn) {
    const QString key = QStringLiteral("VemloPC-handover-test");
    SingleInstance first(key);
    ASSERT_TRUE(first.Claim());
    QSignalSpy handed(&first, &SingleInstance::ImagesHanded);
    QSignalSpy fronted(&first, &SingleInstance::BringToFront);
    const QString image = test::HomePath(QStringLiteral("a b\nc.img")); // odd, but a file name
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto send = [&](const QByteArray& request) {
        QLocalSocket socket;
        socket.connectToServer(key);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    };
    send("front\nimage " + QUrl::toPercentEncoding(image) +
         "\nimage relative.img\nimage %2Fno%2Fsuch.img\nimage %2Ftmp\nrun rm -rf /\n");
    ASSERT_TRUE(test::WaitFor([&] { return handed.count() == 1; }, 2000));
    EXPECT_EQ(handed.at(0).at(0).toStringList(), QStringList{image});
    EXPECT_EQ(fronted.count(), 1);
    send("image " + QUrl::toPercentEncoding(image) + "\n"); // not a request
    QTest::qWait(200);
    EXPECT_EQ(handed.count(), 1);
    EXPECT_EQ(fronted.count(), 1);
}

} // namespace
} // namespace vemlo::test
