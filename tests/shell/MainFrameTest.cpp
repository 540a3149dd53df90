// The whole program in one process: the application starts the machine with
// a FreeDOS floppy named in the per-user settings, keys typed into the
// display window reach DOS, the window shows the screen, and the menu
// commands and the close paths do what they say.
#include "ShellTestSupport.h"
#include "machine/MachineLifecycle.h"
#include "qt/QtSettingsBackend.h"
#include "shell/CEmulatorApp.h"
#include "shell/CMainFrame.h"
#include "shell/CProgressDlg.h"
#include "shell/DisplayWindow.h"
#include "video/ScreenCapture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace vemlo {
namespace {

constexpr int BOOT_TIMEOUT_MS = 30000;
constexpr char PROMPT[] = "A:\\>";
constexpr char VERSION_TEXT[] = "FreeCom version";

QString Id(int id) {
    return QStringLiteral("id%1").arg(id);
}

class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image_ = test::CopyFreeDosImage();
        ASSERT_FALSE(image_.isEmpty()) << "no FreeDOS image in " VEMLO_GUEST_IMAGES;
        // The per-user store, as the program itself reads it.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        store.setValue("Disks/DriveA", image_);
        store.sync();
    }

    void TearDown() override {
        watchers_.reset();
        app_.reset();
    }

    void Start(QString instanceKey = QStringLiteral("VemloPC-test-%1").arg(getpid())) {
        app_ = std::make_unique<CEmulatorApp>(std::make_unique<QtSettingsBackend>(),
                                              std::move(instanceKey));
        ASSERT_TRUE(app_->Start({QStringLiteral("VemloPC")}));
        frame_ = app_->MainFrame();
        display_ = frame_->Display();
    }

    void StartAndBoot() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(WaitForText(PROMPT)) << ScreenDump();
    }

    Machine& GetMachine() { return app_->Pc().GetMachine(); }

    bool WaitForText(const char* text, int timeoutMs = BOOT_TIMEOUT_MS) {
        return test::WaitFor([&] { return app_->Pc().ScreenContainsText(text); }, timeoutMs);
    }

    std::vector<std::string> ScreenLines() {
        MachineLockGuard lock(GetMachine().Lock);
        return ScreenTextLines(app_->Pc().VideoState());
    }

    std::string ScreenDump() {
        std::string all;
        for (const std::string& line : ScreenLines())
            all += line + "\n";
        return all;
    }

    bool KeyQueueEmpty() {
        MachineLockGuard lock(GetMachine().Lock);
        return app_->Pc().Devices().keyboard.queue.Empty();
    }

    // Typed the way a user types: the next key once the guest took the last.
    void Type(const QString& text) {
        for (QChar c : text) {
            QTest::keyClick(display_, c.toLatin1());
            ASSERT_TRUE(test::WaitFor([&] { return KeyQueueEmpty(); }, 5000));
        }
        QTest::keyClick(display_, Qt::Key_Return);
        ASSERT_TRUE(test::WaitFor([&] { return KeyQueueEmpty(); }, 5000));
    }

    // The window shows the screen row holding text pixel for pixel, through
    // the current view and display rectangle, and the row is not blank.
    void ExpectWindowShowsRowWith(const char* text) {
        const std::vector<std::string> lines = ScreenLines();
        int row = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) row = int(i);
        ASSERT_GE(row, 0);
        const Display& display = app_->Pc().GetDisplay();
        const DisplayLayout& layout = display.Layout;
        ASSERT_EQ(layout.DisplayRect, (Rect{0, 0, 640, 400})); // 25 rows fill the window
        QTest::qWait(300); // the next display tick has been painted
        const QImage shown = display_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(640, 400));
        int lit = 0, mismatched = 0;
        const DisplaySurface& surface = display.Surface;
        const Rgb background = shown.pixel(639, row * 16) & 0xFFFFFF; // the row ends blank
        for (int y = row * 16; y < row * 16 + 16; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int sx = layout.ViewX + x * layout.ViewWidth / 640;
                const int sy = layout.ViewY + y * layout.ViewHeight / 400;
                const Rgb expected = surface.ColourTable[surface.Pixel(sx, sy)];
                const Rgb actual = shown.pixel(x, y) & 0xFFFFFF;
                if (actual != expected) ++mismatched;
                if (actual != background) ++lit;
            }
        }
        EXPECT_EQ(mismatched, 0);
        EXPECT_GT(lit, 15 * 20); // the text is drawn, not a blank row
    }

    // The BIOS timer tick count: it advances only while the guest runs.
    uint32_t GuestTicks() {
        uint32_t ticks;
        MachineLockGuard lock(GetMachine().Lock);
        std::memcpy(&ticks, GetMachine().Memory.Base() + 0x46C, sizeof ticks);
        return ticks;
    }

    bool GuestClockRuns(int forMs) {
        const uint32_t before = GuestTicks();
        return test::WaitFor([&] { return GuestTicks() != before; }, forMs);
    }

    // Runs handle on the next modal dialog once it is open.
    void OnNextModal(std::function<void(QDialog&)> handle) {
        auto* timer = new QTimer(watchers_.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, handle] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                handle(*dialog);
            }
        });
        timer->start(10);
    }

    static void Click(QDialog& dialog, int id) {
        auto* button = dialog.findChild<QAbstractButton*>(Id(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }

    QString image_;
    std::unique_ptr<QObject> watchers_ = std::make_unique<QObject>(); // this test's timers
    std::unique_ptr<CEmulatorApp> app_;
    CMainFrame* frame_ = nullptr;
    DisplayWindow* display_ = nullptr;
};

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
    EXPECT_EQ(display_->size(), QSize(640, 400));
    EXPECT_FALSE(frame_->windowFlags() & Qt::WindowMaximizeButtonHint);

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
    EXPECT_EQ(popups, (QStringList{"File", "Settings", "Help"}));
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

TEST_F(MainFrameTest, MissingImageStartsWithTheNoSystemMessage) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
    store.setValue("Disks/DriveA", test::HomePath("no-such-image.img"));
    store.sync();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(WaitForText("No Operating System Present!", 10000)) << ScreenDump();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(MachineThreadActive(GetMachine()));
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
    QProcess second;
    second.start(QStringLiteral(VEMLO_PC_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(test::WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(test::WaitFor([&] { return !frame_->isMinimized(); }, 3000));
    EXPECT_TRUE(GuestClockRuns(3000));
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

} // namespace
} // namespace vemlo
