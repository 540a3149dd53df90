// Restart, close and shut down arriving while one of them, or a dialog, is
// under way: the progress window and the dialogs let queued messages through,
// so each request really arrives inside the other's event loop. Every
// sequence ends with one restart per request that should have one, the
// question asked once per close that asks, and either the program usable
// (the frame enabled, exactly one emulation thread, the guest running) or
// the program ended.
#include "shell/MainFrameFixture.h"

#include <QElapsedTimer>

namespace vemlo::test {
namespace {

using test::Id;
using test::MainFrameTest;

// What the test does to start the sequence, and what arrives meanwhile.
enum class Act {
    NOTHING,
    MENU_RESTART,
    MENU_ABOUT,
    CLOSE,          // the title-bar button, Alt+F4
    GUEST_RESTART,  // a key at the no-system screen, Ctrl+Alt+Del, INT 19h
    GUEST_SHUTDOWN, // INT 15h AH=42h
};

// How every Shut Down dialog is answered.
enum class Reply { NO, RESTART, SHUT_DOWN };

struct SequenceCase {
    const char* Name;
    Act First;
    Act DuringFirstProgress; // while the first restart's progress window is open
    Act DuringFirstDialog;   // while the first dialog (question or About) is open
    Reply Answer;
    int Restarts;  // progress windows seen
    int Questions; // Shut Down dialogs seen
    bool Ends;
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.Name;
}

const SequenceCase SEQUENCES[] = {
    {"RestartDuringRestartIsServedByIt", Act::MENU_RESTART, Act::GUEST_RESTART, Act::NOTHING,
     Reply::NO, 1, 0, false},
    // The reported hang: a key reached the guest's no-system screen (a
    // restart) while Alt+F4 asked, the answer was Restart, and the guest
    // asked again during that restart.
    {"GuestRestartWhileAskingThenRestartAnswer", Act::CLOSE, Act::GUEST_RESTART, Act::GUEST_RESTART,
     Reply::RESTART, 1, 1, false},
    {"GuestRestartWhileAskingRunsAfterNo", Act::CLOSE, Act::NOTHING, Act::GUEST_RESTART, Reply::NO,
     1, 1, false},
    {"SecondCloseWhileAskingAsksOnce", Act::CLOSE, Act::NOTHING, Act::CLOSE, Reply::NO, 0, 1,
     false},
    {"CloseDuringRestartAsksAfterIt", Act::MENU_RESTART, Act::CLOSE, Act::NOTHING, Reply::NO, 1, 1,
     false},
    {"CloseDuringRestartThenRestartAnswer", Act::MENU_RESTART, Act::CLOSE, Act::NOTHING,
     Reply::RESTART, 2, 1, false},
    {"GuestRestartDuringAboutRunsAfterIt", Act::MENU_ABOUT, Act::NOTHING, Act::GUEST_RESTART,
     Reply::NO, 1, 0, false},
    {"CloseDuringRestartThenShutDown", Act::MENU_RESTART, Act::CLOSE, Act::NOTHING,
     Reply::SHUT_DOWN, 1, 1, true},
    {"GuestShutdownDuringRestartEndsAfterIt", Act::MENU_RESTART, Act::GUEST_SHUTDOWN, Act::NOTHING,
     Reply::NO, 1, 0, true},
    {"GuestShutdownWhileAskingEndsAfterNo", Act::CLOSE, Act::NOTHING, Act::GUEST_SHUTDOWN,
     Reply::NO, 0, 1, true},
};

class RestartCloseTest : public MainFrameTest, public ::testing::WithParamInterface<SequenceCase> {
  protected:
    void Do(Act act) {
        switch (act) {
        case Act::NOTHING:
            break;
        case Act::MENU_RESTART:
            frame_->CommandAction(ID_FILE_RESTART)->trigger();
            break;
        case Act::MENU_ABOUT:
            frame_->CommandAction(ID_HELP_ABOUT)->trigger();
            break;
        case Act::CLOSE:
            frame_->close();
            break;
        case Act::GUEST_RESTART:
            GetMachine().RequestRestart();
            break;
        case Act::GUEST_SHUTDOWN:
            GetMachine().RequestShutdown();
            break;
        }
    }

    static void Respond(QDialog& dialog, Reply reply) {
        if (dialog.objectName() != Id(CShutDownDlg::ID_DIALOG)) {
            dialog.accept(); // the Information sheet
            return;
        }
        switch (reply) {
        case Reply::NO:
            Click(dialog, CShutDownDlg::ID_NO);
            break;
        case Reply::RESTART:
            Click(dialog, CShutDownDlg::ID_RESTART);
            Click(dialog, CShutDownDlg::ID_YES);
            break;
        case Reply::SHUT_DOWN:
            Click(dialog, CShutDownDlg::ID_YES);
            break;
        }
    }

    // Watches on every pass of the event loop (which also keeps each
    // progress step waiting its full time, so the watcher sees it): a new
    // progress window or dialog is counted, gets the case's request once,
    // and a dialog is answered a little later, from its own event loop.
    void Watch(const SequenceCase& c) {
        auto* watcher = new QTimer(watchers_.get());
        QObject::connect(watcher, &QTimer::timeout, watcher, [this, c] {
            QWidget* progress = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == Id(CProgressDlg::ID_WITHOUT_CANCEL))
                    progress = w;
            if (progress && progress != lastProgress_) {
                if (restarts_++ == 0) Do(c.DuringFirstProgress);
            }
            lastProgress_ = progress;

            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == progress) return;
            if (dialog != lastDialog_) {
                lastDialog_ = dialog;
                dialogOpened_.start();
                if (dialog->objectName() == Id(CShutDownDlg::ID_DIALOG)) ++questions_;
                if (dialogs_++ == 0) Do(c.DuringFirstDialog);
                return;
            }
            if (dialogOpened_.elapsed() > 200) Respond(*dialog, c.Answer);
        });
        watcher->start(0);
    }

    bool Settled() {
        return QApplication::activeModalWidget() == nullptr && frame_->isEnabled() &&
               !lastProgress_;
    }

    QWidget* lastProgress_ = nullptr;
    QDialog* lastDialog_ = nullptr;
    QElapsedTimer dialogOpened_;
    int restarts_ = 0;
    int questions_ = 0;
    int dialogs_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Sequences, RestartCloseTest, ::testing::ValuesIn(SEQUENCES),
                         [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_P(RestartCloseTest, EndsUsableOrEnded) {
    const SequenceCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_FALSE(app_->CloseWithoutAsking); // the program is the active one
    ASSERT_EQ(EmulationThreads(), 1);
    Watch(c);
    Do(c.First);
    // Settled, and what waited for it has had its turn.
    ASSERT_TRUE(test::WaitFor([&] { return Settled(); }, 60000));
    QTest::qWait(300);
    ASSERT_TRUE(test::WaitFor([&] { return Settled(); }, 60000));
    watchers_.reset();

    EXPECT_EQ(restarts_, c.Restarts);
    EXPECT_EQ(questions_, c.Questions);
    if (c.Ends) {
        // A guest's request reaches the frame once the guest runs again.
        EXPECT_TRUE(test::WaitFor([&] { return !frame_->isVisible(); }, 10000));
        EXPECT_FALSE(MachineThreadActive(GetMachine()));
        EXPECT_EQ(EmulationThreads(), 0);
        return;
    }
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(frame_->isEnabled());
    EXPECT_TRUE(MachineThreadActive(GetMachine()));
    EXPECT_EQ(EmulationThreads(), 1);
    EXPECT_TRUE(GuestClockRuns(5000));
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump(); // and it boots
}

} // namespace
} // namespace vemlo::test
