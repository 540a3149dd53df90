// The status line: running or paused, a drive lit while the guest reads it
// (greyed without an image), the speed limit and the measured speed; it can
// be hidden, and full screen hides it until the window comes back.
#include "shell/MainFrameFixture.h"
#include "shell/frame/CStatusLine.h"

namespace vemlo::test {
namespace {

using test::MainFrameTest;

class StatusLineTest : public MainFrameTest {
  protected:
    QString Text(const char* part) {
        frame_->StatusLine()->Refresh();
        return frame_->StatusLine()->findChild<QLabel*>(part)->text();
    }
    QLabel* Drive(int index) {
        return frame_->StatusLine()->findChild<QLabel*>(CStatusLine::DRIVES[size_t(index)]);
    }
};

TEST_F(StatusLineTest, ShowsPauseDrivesAndSpeed) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    EXPECT_TRUE(frame_->StatusLine()->isVisible());
    EXPECT_TRUE(test::WaitFor([&] { return Text(CStatusLine::STATE) == "Running"; }, 2000));
    SuspendMachine(GetMachine());
    EXPECT_EQ(Text(CStatusLine::STATE), "Paused");
    ResumeMachine(GetMachine());
    EXPECT_EQ(Text(CStatusLine::STATE), "Running");

    EXPECT_TRUE(Drive(0)->isEnabled()); // the FreeDOS floppy
    for (int drive : {1, 2, 3})
        EXPECT_FALSE(Drive(drive)->isEnabled()) << drive;
    Text(CStatusLine::STATE); // what the boot read is seen, so the next lights are the listing's
    EXPECT_FALSE(Drive(0)->property("busy").toBool());
    ASSERT_NO_FATAL_FAILURE(Type("dir"));
    bool lit = false;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            Text(CStatusLine::STATE);
            lit = lit || Drive(0)->property("busy").toBool();
            return app_->Pc().ScreenContainsText("bytes free");
        },
        10000));
    EXPECT_TRUE(lit);
    QTest::qWait(600);
    Text(CStatusLine::STATE);
    EXPECT_FALSE(Drive(0)->property("busy").toBool()); // out again once the guest is done

    EXPECT_TRUE(test::WaitFor(
        [&] {
            return QRegularExpression(R"(^\d+\.\d\d MIPS \(no limit\)$)")
                .match(Text(CStatusLine::SPEED))
                .hasMatch();
        },
        3000))
        << Text(CStatusLine::SPEED).toStdString();
    GetMachine().Run.SpeedLimitKips = 330;
    EXPECT_TRUE(Text(CStatusLine::SPEED).endsWith("(limit 0.33 MIPS)"))
        << Text(CStatusLine::SPEED).toStdString();
    // A preset paces by its processor's clocks, whatever the rate.
    GetMachine().Run.SpeedTiming = &TIMING_8088;
    EXPECT_TRUE(Text(CStatusLine::SPEED).endsWith("(PC/XT 4.77 MHz)"))
        << Text(CStatusLine::SPEED).toStdString();
    GetMachine().Run.SpeedTiming = nullptr;
    GetMachine().Run.SpeedLimitKips = 0;
}

TEST_F(StatusLineTest, CanBeHiddenAndGivesWayToFullScreen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    frame_->OnCommand(ID_VIEW_FULL_SCREEN);
    EXPECT_FALSE(frame_->StatusLine()->isVisible());
    frame_->OnCommand(ID_VIEW_FULL_SCREEN);
    EXPECT_TRUE(frame_->StatusLine()->isVisible());
    frame_->OnCommand(ID_VIEW_STATUS_LINE);
    EXPECT_FALSE(frame_->StatusLine()->isVisible());
    EXPECT_FALSE(frame_->CommandAction(ID_VIEW_STATUS_LINE)->isChecked());
    app_.reset();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(frame_->StatusLine()->isVisible()); // kept for the next start
    frame_->OnCommand(ID_VIEW_STATUS_LINE);
    EXPECT_TRUE(frame_->StatusLine()->isVisible());
}

} // namespace
} // namespace vemlo::test
