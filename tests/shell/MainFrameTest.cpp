// The whole program in one process: the application starts the machine with
// a FreeDOS floppy named in the per-user settings, keys typed into the
// display window reach DOS, the window shows the screen, and the menu
// commands and the close paths do what they say.
#include "shell/MainFrameFixture.h"
#include "shell/dialogs/CDiskSizeDlgs.h"
#include "shell/dialogs/ProgramIcon.h"
#include "shell/pages/CPalletteSheet.h"
#include "shell/pages/SettingsSheets.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

namespace vemlo::test {
namespace {

using test::Id;
using test::MainFrameTest;
using test::PROMPT;
using test::VERSION_TEXT;

TEST_F(MainFrameTest, StartShowsTheStepsThenTheFrameWithItsMenu) {
    QStringList seen;
    QString title;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != Id(CProgressDlg::ID_WITHOUT_CANCEL) || !w->isVisible()) continue;
            title = w->windowTitle();
            const QString text = w->findChild<QLabel*>(Id(CProgressDlg::ID_TEXT))->text();
            if (!text.isEmpty() && (seen.isEmpty() || seen.back() != text)) seen.push_back(text);
        }
    });
    watcher.start(0); // keeps the queue busy, so every step waits its full time
    ASSERT_NO_FATAL_FAILURE(Start());
    watcher.stop();
    EXPECT_EQ(title, "Starting Vemlo-PC...");
    EXPECT_EQ(seen,
              (QStringList{"Configuring Memory", "Configuring Display", "Configuring Hardware",
                           "Configuring Communication Ports", "Opening Disk Files"}));
    EXPECT_TRUE(frame_->isEnabled()); // the progress window gave it back

    EXPECT_EQ(frame_->windowTitle(), "Vemlo-PC");
    EXPECT_EQ(display_->objectName(), Id(59649));
    EXPECT_EQ(display_->windowTitle(), "Vemlo-PCDisplay");
    EXPECT_EQ(display_->size(), QSize(640, 480)); // the 4:3 picture as wide as the client

    // Command, text, enabled: every entry opens its dialog (the palette too, as
    // the surface has at most 8 bits a pixel).
    const std::vector<std::tuple<uint32_t, QString, bool>> menu = {
        {32786, "&Disk Drives", true}, {32777, "&Restart", true},       {32771, "&Suspend", true},
        {57665, "Shu&t Down", true},   {32778, "&Display", true},       {32776, "&Pallette", true},
        {32779, "&Hardware", true},    {32781, "&Communication", true}, {32785, "About...", true},
    };
    for (const auto& [command, text, enabled] : menu) {
        QAction* action = frame_->CommandAction(command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_EQ(action->text(), text);
        EXPECT_EQ(action->isEnabled(), enabled) << command;
        EXPECT_EQ(action->data().toUInt(), command);
    }
    QStringList popups;
    for (QAction* popup : frame_->menuBar()->actions())
        popups << popup->text();
    EXPECT_EQ(popups, (QStringList{"File", "Edit", "Machine", "Settings", "View", "Help"}));
}

// With "UseDirectUpdate" the emulation thread draws the changes into the
// window; without it the window repaints them itself. "SurfaceDepth" 4 and 2
// give the packed grey-level surfaces.
struct WindowCase {
    int DirectUpdate;
    int Depth;
};

class WindowUpdateTest : public MainFrameTest, public ::testing::WithParamInterface<WindowCase> {
  protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        store.setValue("Display/UseDirectUpdate", GetParam().DirectUpdate);
        store.setValue("Display/SurfaceDepth", GetParam().Depth);
        store.sync();
    }
};

INSTANTIATE_TEST_SUITE_P(DirectRepaintedAndGrey, WindowUpdateTest,
                         ::testing::Values(WindowCase{1, 8}, WindowCase{0, 8}, WindowCase{1, 4},
                                           WindowCase{0, 2}));

TEST_P(WindowUpdateTest, TypedCommandReachesDosAndTheWindowShowsIt) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_EQ(app_->Pc().GetDisplay().Options.UseDirectUpdate, GetParam().DirectUpdate != 0);
    ASSERT_EQ(app_->Pc().GetDisplay().Surface.Depth, GetParam().Depth);
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000)) << ScreenDump();

    ExpectWindowShowsRowWith(VERSION_TEXT);
}

TEST_F(MainFrameTest, TheWindowResizesAndGoesFullScreenShowingTheScaledPicture) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000)) << ScreenDump();
    // Two and a half times the design's client, by the window's edge.
    frame_->resize(frame_->width() - display_->width() + 1600,
                   frame_->height() - display_->height() + 1000);
    ASSERT_TRUE(test::WaitFor([&] { return display_->size() == QSize(1600, 1000); }, 2000))
        << display_->width() << "x" << display_->height();
    EXPECT_EQ(display_->PictureRect(), QRect(133, 0, 1333, 1000)); // 4:3, centred
    ExpectWindowShowsRowWith(VERSION_TEXT);

    frame_->OnCommand(ID_VIEW_FULL_SCREEN);
    const QSize screen = frame_->screen()->size();
    ASSERT_TRUE(test::WaitFor([&] { return display_->size() == screen; }, 2000))
        << display_->width() << "x" << display_->height();
    EXPECT_TRUE(frame_->isFullScreen());
    EXPECT_FALSE(frame_->menuBar()->isVisible());
    EXPECT_TRUE(frame_->CommandAction(ID_VIEW_FULL_SCREEN)->isChecked());
    ExpectWindowShowsRowWith(VERSION_TEXT);
    // Keys still reach the guest, and Alt+Enter (the guest has no use for
    // it) comes back.
    ASSERT_NO_FATAL_FAILURE(Type("cls"));
    ASSERT_TRUE(test::WaitFor([&] { return !app_->Pc().ScreenContainsText(VERSION_TEXT); }, 5000));
    QTest::keyClick(display_, Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(test::WaitFor([&] { return !frame_->isFullScreen(); }, 2000));
    EXPECT_TRUE(frame_->menuBar()->isVisible());
    EXPECT_FALSE(frame_->CommandAction(ID_VIEW_FULL_SCREEN)->isChecked());
}

TEST_F(MainFrameTest, ScalingChoicesAreKeptForTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(display_->Scaling(), PictureScaling::ASPECT_4_3);
    EXPECT_TRUE(frame_->CommandAction(ID_VIEW_ASPECT)->isChecked());
    frame_->CommandAction(ID_VIEW_INTEGER)->trigger();
    frame_->CommandAction(ID_VIEW_SMOOTH)->trigger();
    EXPECT_EQ(display_->Scaling(), PictureScaling::INTEGER);
    EXPECT_TRUE(display_->Smooth());
    EXPECT_FALSE(frame_->CommandAction(ID_VIEW_ASPECT)->isChecked());
    app_.reset();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(display_->Scaling(), PictureScaling::INTEGER);
    EXPECT_TRUE(display_->Smooth());
    EXPECT_TRUE(frame_->CommandAction(ID_VIEW_INTEGER)->isChecked());
    EXPECT_TRUE(frame_->CommandAction(ID_VIEW_SMOOTH)->isChecked());
    // The next tests start with the defaults again.
    frame_->CommandAction(ID_VIEW_ASPECT)->trigger();
    frame_->CommandAction(ID_VIEW_SMOOTH)->trigger();
}

TEST_F(MainFrameTest, ZoomKeyReachesTheDisplayThroughTheWindowsKeyLayer) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_EQ(app_->Pc().Settings().ReadInt("Zoom", "03", -1), -1); // never stored yet
    // Windows key + Enter is the keyboard's zoom key. In a 640 x 400 window
    // the 80-column text mode has one zoom state only, so the cycle comes back
    // to state 0 and stores it.
    QTest::keyPress(display_, Qt::Key_Meta);
    QTest::keyClick(display_, Qt::Key_Return);
    QTest::keyRelease(display_, Qt::Key_Meta);
    ASSERT_TRUE(
        test::WaitFor([&] { return app_->Pc().Settings().ReadInt("Zoom", "03", -1) == 0; }, 5000));
    // The zoom was applied and redrawn, and typing still works after it.
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000)) << ScreenDump();
    ExpectWindowShowsRowWith(VERSION_TEXT);
}

TEST_F(MainFrameTest, RestartCommandBootsAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000));
    frame_->CommandAction(32777)->trigger();
    EXPECT_FALSE(app_->Pc().ScreenContainsText(VERSION_TEXT)); // memory was cleared
    EXPECT_TRUE(MachineThreadActive(GetMachine()));
    ASSERT_TRUE(WaitForText(PROMPT)) << ScreenDump();

    // The machine asks for it too (Ctrl+Alt+Del style), posted to the frame.
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000));
    GetMachine().RequestRestart();
    ASSERT_TRUE(test::WaitFor([&] { return !app_->Pc().ScreenContainsText(VERSION_TEXT); }, 10000));
    ASSERT_TRUE(WaitForText(PROMPT)) << ScreenDump();
}

// The progress window of a restart disables the frame, which takes the
// focus from the display: afterwards the keys typed into the window must
// reach the guest again, whichever way the restart came.
TEST_F(MainFrameTest, KeysTypedIntoTheWindowReachTheGuestAfterEachKindOfRestart) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    const std::vector<std::pair<const char*, std::function<void()>>> restarts = {
        {"File > Restart", [&] { frame_->CommandAction(ID_FILE_RESTART)->trigger(); }},
        // What Ctrl+Alt+Del and a key at the welcome disk post to the frame.
        {"asked for by the machine", [&] { GetMachine().RequestRestart(); }},
        {"the Shut Down dialog's Restart",
         [&] {
             OnNextModal([&](QDialog& dialog) {
                 Click(dialog, CShutDownDlg::ID_RESTART);
                 Click(dialog, CShutDownDlg::ID_YES);
             });
             frame_->close();
         }},
    };
    for (const auto& [name, restart] : restarts) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Type("ver"));
        ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000)) << ScreenDump();
        restart();
        ASSERT_TRUE(
            test::WaitFor([&] { return !app_->Pc().ScreenContainsText(VERSION_TEXT); }, 10000));
        ASSERT_TRUE(WaitForText(PROMPT)) << ScreenDump();
        EXPECT_EQ(frame_->focusWidget(), display_); // where the window's keys go
    }
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    EXPECT_TRUE(WaitForText(VERSION_TEXT, 10000)) << ScreenDump();
}

TEST_F(MainFrameTest, SuspendMinimizesAndPausesUntilTheWindowIsBack) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_TRUE(GuestClockRuns(2000));
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    EXPECT_FALSE(app_->CloseWithoutAsking); // activated: a close would ask
    frame_->CommandAction(32771)->trigger();
    EXPECT_TRUE(frame_->isMinimized());
    QTest::qWait(100); // the loop parks at its next service pass
    EXPECT_FALSE(GuestClockRuns(500));
    EXPECT_TRUE(app_->CloseWithoutAsking); // in the background a close does not ask

    frame_->BringToFront();
    EXPECT_FALSE(frame_->isMinimized());
    // Back, the guest waits a further 750 ms (after the catch-up tick of the resume).
    QTest::qWait(100);
    EXPECT_FALSE(GuestClockRuns(400));
    EXPECT_TRUE(GuestClockRuns(3000));
}

TEST_F(MainFrameTest, SecondStartOfTheProgramBringsTheMinimizedFrameBack) {
    ASSERT_NO_FATAL_FAILURE(Start(SingleInstance::CurrentKey()));
    frame_->CommandAction(32771)->trigger();
    ASSERT_TRUE(frame_->isMinimized());
    test::ChildProgram second(QStringLiteral(VEMLO_PC_PROGRAM), {});
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(test::WaitFor([&] { return second.Ended(); }, 20000));
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(test::WaitFor([&] { return !frame_->isMinimized(); }, 3000));
    EXPECT_TRUE(GuestClockRuns(3000));
}

TEST_F(MainFrameTest, SecondStartWithAnImageHandsItToTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(Start(SingleInstance::CurrentKey()));
    // Named relative to the second start's own folder.
    const QString image = test::HomePath(QStringLiteral("handed.img"));
    ASSERT_TRUE(QFile::copy(image_, image));
    // Yes, insert it; then, as a drop asks, restart now? No.
    QStringList questions;
    std::function<void(QList<QMessageBox::StandardButton>)> answer =
        [&](QList<QMessageBox::StandardButton> buttons) {
            OnNextModal([&, buttons](QDialog& dialog) {
                auto* box = qobject_cast<QMessageBox*>(&dialog);
                ASSERT_NE(box, nullptr);
                questions << box->text();
                if (buttons.size() > 1) answer(buttons.mid(1));
                box->button(buttons.front())->click();
            });
        };
    answer({QMessageBox::Yes, QMessageBox::No});
    QProcess second;
    second.setWorkingDirectory(test::HomePath(QString()));
    second.start(QStringLiteral(VEMLO_PC_PROGRAM), {QStringLiteral("handed.img")});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(test::WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError(), QByteArray());
    ASSERT_TRUE(test::WaitFor([&] { return questions.size() == 2; }, 5000));
    EXPECT_EQ(questions[0], QStringLiteral("Vemlo-PC was started again with the disk image\n%1\n\n"
                                           "Insert it into drive A:?")
                                .arg(QFileInfo(image).absoluteFilePath()));
    EXPECT_TRUE(questions[1].startsWith(QStringLiteral("The disk image is in drive A: now.")))
        << questions[1].toStdString();
    EXPECT_EQ(app_->Pc().Devices().drives.floppies[0].path,
              QFileInfo(image).absoluteFilePath().toStdString());
}

TEST_F(MainFrameTest, InTheBackgroundTheGuestPausesAndACloseDoesNotAsk) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    // Another application takes the activation, then gives it back.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(app_->CloseWithoutAsking);
    QTest::qWait(100);
    EXPECT_FALSE(GuestClockRuns(500));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(app_->CloseWithoutAsking);
    EXPECT_TRUE(GuestClockRuns(3000));

    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    bool asked = false;
    OnNextModal([&](QDialog& dialog) {
        asked = true;
        dialog.reject();
    });
    EXPECT_TRUE(frame_->close()); // as from the taskbar
    QTest::qWait(50);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(MachineThreadActive(GetMachine()));
}

// The program is active from its first moment: a close right after the start
// asks. An activation that arrives while a progress window has the frame
// disabled (the window manager's first one during the start, or the user
// coming back during a restart) is taken up when the frame is enabled again.
TEST_F(MainFrameTest, ActivationDuringAProgressWindowCountsOnceItCloses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    int asked = 0;
    auto answerNo = [&](QDialog& dialog) {
        ++asked;
        Click(dialog, CShutDownDlg::ID_NO);
    };
    OnNextModal(answerNo);
    EXPECT_FALSE(frame_->close());
    EXPECT_EQ(asked, 1);

    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(app_->CloseWithoutAsking);
    auto* watcher = new QTimer(watchers_.get());
    QObject::connect(watcher, &QTimer::timeout, watcher, [watcher] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->objectName() == Id(CProgressDlg::ID_WITHOUT_CANCEL)) {
                watcher->stop();
                emit qApp->applicationStateChanged(Qt::ApplicationActive);
            }
        }
    });
    watcher->start(0);
    frame_->CommandAction(ID_FILE_RESTART)->trigger();
    EXPECT_FALSE(watcher->isActive()); // the activation came during the restart
    EXPECT_FALSE(app_->CloseWithoutAsking);
    EXPECT_TRUE(GuestClockRuns(5000)); // active, so not paused
    OnNextModal(answerNo);
    EXPECT_FALSE(frame_->close());
    EXPECT_EQ(asked, 2);
}

TEST_F(MainFrameTest, CloseAsksAndNoKeepsRunning) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_FALSE(app_->CloseWithoutAsking); // the program is the active one
    bool checked = false, pausedDuringDialog = false;
    OnNextModal([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), Id(147));
        EXPECT_EQ(dialog.windowTitle(), "Shut Down Vemlo-PC");
        checked = dialog.findChild<QAbstractButton*>(Id(1056))->isChecked();
        QTest::qWait(100);
        pausedDuringDialog = !GuestClockRuns(400);
        Click(dialog, 2);
    });
    EXPECT_FALSE(frame_->close());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(pausedDuringDialog);
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(MachineThreadActive(GetMachine()));
    EXPECT_TRUE(GuestClockRuns(3000));
}

TEST_F(MainFrameTest, CloseWithRestartChoiceRestartsInsteadOfClosing) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(WaitForText(VERSION_TEXT, 10000));
    ASSERT_FALSE(app_->CloseWithoutAsking);
    OnNextModal([&](QDialog& dialog) {
        Click(dialog, 1057);
        Click(dialog, 1);
    });
    EXPECT_FALSE(frame_->close());
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_FALSE(app_->Pc().ScreenContainsText(VERSION_TEXT));
    ASSERT_TRUE(WaitForText(PROMPT)) << ScreenDump();
}

TEST_F(MainFrameTest, CloseWithYesShutsDown) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_FALSE(app_->CloseWithoutAsking);
    OnNextModal([&](QDialog& dialog) { Click(dialog, 1); });
    EXPECT_TRUE(frame_->close());
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_FALSE(MachineThreadActive(GetMachine()));
    EXPECT_EQ(GetMachine().Memory.Base(), nullptr); // torn down
}

TEST_F(MainFrameTest, ShutDownCommandClosesWithoutAsking) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_FALSE(app_->CloseWithoutAsking);
    bool asked = false;
    OnNextModal([&](QDialog& dialog) {
        asked = true;
        dialog.reject();
    });
    frame_->CommandAction(57665)->trigger();
    QTest::qWait(50);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_FALSE(MachineThreadActive(GetMachine()));
    // A restart the machine posted just before the end does not bring it back.
    GetMachine().RequestRestart();
    QTest::qWait(100);
    EXPECT_FALSE(MachineThreadActive(GetMachine()));
}

TEST_F(MainFrameTest, ShutdownRequestedByTheGuestIsPostedAndEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_FALSE(app_->CloseWithoutAsking);
    GetMachine().RequestShutdown(); // what INT 15h AH=42h does on the emulation thread
    ASSERT_TRUE(test::WaitFor([&] { return !frame_->isVisible(); }, 5000));
    EXPECT_FALSE(MachineThreadActive(GetMachine()));
}

TEST_F(MainFrameTest, MessageBoxOfTheEmulationThreadWaitsForTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QString text;
    OnNextModal([&](QDialog& dialog) {
        text = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No)->click();
    });
    std::atomic<bool> done{false};
    MessageResult result = MessageResult::Ok;
    std::thread machineThread([&] {
        result = GetMachine().Ui.ShowMessageBox("Drive A: is not ready", "Vemlo-PC",
                                                MessageIcon::Warning, MessageButtons::YesNo);
        done = true;
    });
    EXPECT_TRUE(test::WaitFor([&] { return done.load(); }, 5000));
    machineThread.join();
    EXPECT_EQ(text, "Drive A: is not ready");
    EXPECT_EQ(result, MessageResult::No);
}

TEST_F(MainFrameTest, ShutDownAnswersAMessageTheEmulationThreadStillWaitsFor) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::atomic<bool> done{false};
    MessageResult result = MessageResult::Ok;
    std::thread machineThread([&] {
        result = GetMachine().Ui.ShowMessageBox("Retry?", "Vemlo-PC", MessageIcon::Warning,
                                                MessageButtons::RetryCancel);
        done = true;
    });
    // The user-interface thread is busy shutting down before it shows the box.
    app_->ShutDown();
    machineThread.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, MessageResult::Cancel);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // nor is it shown later
}

TEST_F(MainFrameTest, AboutShowsTheInformationSheetWithTheMachinePaused) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    QString version;
    bool picture = false, paused = false;
    OnNextModal([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Information");
        auto* tabs = dialog.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->tabText(0), "About");
        version = dialog.findChild<QLabel*>(Id(1116))->text();
        picture = !dialog.findChild<QLabel*>(Id(1108))->pixmap().isNull();
        QTest::qWait(100);
        paused = !GuestClockRuns(400);
        Click(dialog, 1);
    });
    frame_->CommandAction(32785)->trigger();
    EXPECT_EQ(version, "Version 2.50");
    EXPECT_TRUE(picture);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(GuestClockRuns(3000));
}

// Closing a dialog with Return and typing on at once: the guest pauses a
// while after the frame is active again and takes keys slower than they
// come, yet every key arrives, in order. (Up to the size of the BIOS's own
// buffer, which a guest that reads no keys fills as on a PC.)
TEST_F(MainFrameTest, KeysTypedRightAfterADialogClosesAllReachTheGuestInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    OnNextModal([&](QDialog& dialog) { QTest::keyClick(dialog.windowHandle(), Qt::Key_Return); });
    frame_->CommandAction(ID_HELP_ABOUT)->trigger();
    for (const char c : std::string("echo 0123456"))
        QTest::keyClick(frame_->windowHandle(), c);
    QTest::keyClick(frame_->windowHandle(), Qt::Key_Return);
    auto echoed = [&] {
        const std::vector<std::string> lines = ScreenLines();
        return std::find(lines.begin(), lines.end(), "0123456") != lines.end();
    };
    EXPECT_TRUE(test::WaitFor(echoed, 10000)) << ScreenDump();
    EXPECT_TRUE(app_->Pc().ScreenContainsText("A:\\>echo 0123456")) << ScreenDump();
}

// The last mouse event a DOS program's handler received, as MOUSECHO.COM
// leaves it at 0000:04F0.
struct MouseEcho {
    uint16_t Signature, Count, AX, BX, CX, DX;
};

TEST_F(MainFrameTest, PointerPressesAndDragsReachADosMouseHandlerAtEachZoom) {
    ASSERT_EQ(test::RunProgram(
                  "mcopy", {"-i", image_, VEMLO_MOUSE_GUESTS "/MOUSECHO.COM", "::MOUSECHO.COM"}),
              0);
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    auto echo = [&] {
        MouseEcho e;
        MachineLockGuard lock(GetMachine().Lock);
        std::memcpy(&e, GetMachine().Memory.Base() + 0x4F0, sizeof e);
        return e;
    };
    // Each step waits for its own event, so no two share one IRQ 5.
    auto expectEvent = [&](uint16_t bit, uint16_t x, uint16_t y) {
        ASSERT_TRUE(test::WaitFor(
            [&] {
                const MouseEcho e = echo();
                return (e.AX & bit) && e.CX == x && e.DX == y;
            },
            5000))
            << "event " << bit << " at " << x << "," << y << ": last AX " << echo().AX << " at "
            << echo().CX << "," << echo().DX;
    };
    ASSERT_NO_FATAL_FAILURE(Type("mousecho 6"));
    ASSERT_TRUE(test::WaitFor([&] { return echo().Signature == 0x454D; }, 10000));

    // Mode 6 in the 640 x 400 window: zoom state 1 (doubled), then 2 (stretched).
    for (int zoom : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "zoom state " << zoom);
        if (zoom == 2) {
            QTest::keyPress(display_, Qt::Key_Meta);
            QTest::keyClick(display_, Qt::Key_Return);
            QTest::keyRelease(display_, Qt::Key_Meta);
            ASSERT_TRUE(test::WaitFor(
                [&] { return app_->Pc().Settings().ReadInt("Zoom", "06", -1) == 2; }, 5000));
        }
        QTest::mousePress(display_, Qt::LeftButton, Qt::NoModifier, AtPicture(100, 51));
        ASSERT_NO_FATAL_FAILURE(expectEvent(2, 100, 25));
        EXPECT_EQ(echo().BX, 1);
        QTest::mouseMove(display_, AtPicture(400, 301));
        ASSERT_NO_FATAL_FAILURE(expectEvent(1, 400, 150));
        QTest::mouseRelease(display_, Qt::LeftButton, Qt::NoModifier, AtPicture(400, 301));
        ASSERT_NO_FATAL_FAILURE(expectEvent(4, 400, 150));
        EXPECT_EQ(echo().BX, 0);
    }
    // The right button is not the driver's.
    const uint16_t events = echo().Count;
    QTest::mouseClick(display_, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::qWait(300);
    EXPECT_EQ(echo().Count, events);
}

// The window carries the program's icons (130 where the desktop asks for a
// small one, 128 above), and the dialogs are as large as their content: the
// caption fits, the user cannot resize them, the OK button is plain.
TEST_F(MainFrameTest, IconsAndDialogsSizedToTheirContent) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const QIcon icon = frame_->windowIcon();
    for (int size : ICON_SIZES) {
        const QImage shown =
            icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int id = size <= ICON_SMALL_UP_TO ? ICON_SMALL : ICON_LARGE;
        EXPECT_EQ(shown, DrawProgramIcon(id, size)) << size;
    }
    EXPECT_NE(DrawProgramIcon(ICON_SMALL, 16), DrawProgramIcon(ICON_LARGE, 16));

    bool shutDownChecked = false;
    OnNextModal([&](QDialog& dialog) {
        QFont caption = dialog.font();
        caption.setBold(true);
        EXPECT_GE(dialog.width(), QFontMetrics(caption).horizontalAdvance(dialog.windowTitle()));
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        shutDownChecked = true;
        Click(dialog, CShutDownDlg::ID_NO);
    });
    frame_->close();
    EXPECT_TRUE(shutDownChecked);

    bool aboutChecked = false;
    OnNextModal([&](QDialog& dialog) {
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        auto* ok = dialog.findChild<QPushButton*>(Id(1));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->icon().isNull());
        aboutChecked = true;
        ok->click();
    });
    frame_->CommandAction(ID_HELP_ABOUT)->trigger();
    EXPECT_TRUE(aboutChecked);
}

// Each fixed dialog: its caption whole in the title bar, nothing to maximise,
// every page's tab in sight, every slider labelled.
TEST_F(MainFrameTest, DialogsShowTheirCaptionsTabsAndLabelsWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CFloppySizeDlg>(frame_));
    dialogs.push_back(std::make_unique<CHardDiskSizeDlg>(frame_));
    dialogs.push_back(std::make_unique<CTransferDlg>(frame_, QStringLiteral("\\disk.img")));
    dialogs.push_back(MakeDisplaySheet(app_->Pc(), frame_));
    dialogs.push_back(MakeHardwareSheet(app_->Pc(), app_->Audio(), frame_));
    dialogs.push_back(MakeCommunicationSheet(app_->Pc(), frame_));
    dialogs.push_back(std::make_unique<CDiskDrivesSheet>(app_->Pc(), frame_));
    dialogs.push_back(std::make_unique<CPalletteSheet>(app_->Pc(), frame_));
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        QTest::qWait(10);
        QFont caption = dialog->font();
        caption.setBold(true);
        EXPECT_GE(dialog->width(),
                  QFontMetrics(caption).horizontalAdvance(dialog->windowTitle()) + 100);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        if (auto* tabs = dialog->findChild<QTabBar*>()) {
            for (int i = 0; i < tabs->count(); ++i)
                EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << i;
        }
        // The sliders of each page, laid out while their page shows.
        auto* pages = dialog->findChild<QTabWidget*>();
        for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
            if (pages) pages->setCurrentIndex(page);
            QTest::qWait(10);
            for (QSlider* slider : dialog->findChildren<QSlider*>()) {
                if (!slider->isVisible()) continue;
                // A caption for it, or a name on its row to its left.
                const QRect at(slider->mapTo(dialog.get(), QPoint()), slider->size());
                bool labelled = false;
                for (QLabel* label : dialog->findChildren<QLabel*>()) {
                    const QRect text(label->mapTo(dialog.get(), QPoint()), label->size());
                    labelled = labelled || label->buddy() == slider ||
                               (label->isVisible() && !label->text().isEmpty() &&
                                std::abs(text.center().y() - at.center().y()) < 12 &&
                                text.right() <= at.left());
                }
                EXPECT_TRUE(labelled) << slider->objectName().toStdString();
            }
        }
        dialog->close();
    }
}

} // namespace
} // namespace vemlo::test
