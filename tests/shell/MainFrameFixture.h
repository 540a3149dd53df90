// The fixture of the whole-program tests: a private per-user store naming a
// FreeDOS floppy, the application started for real, and the ways a test
// reads the guest screen, types, and answers the dialogs as they open.
#pragma once

#include "machine/MachineLifecycle.h"
#include "qt/QtSettingsBackend.h"
#include "shell/ChildProgram.h"
#include "shell/ShellTestSupport.h"
#include "shell/app/CEmulatorApp.h"
#include "shell/dialogs/CProgressDlg.h"
#include "shell/dialogs/CShutDownDlg.h"
#include "shell/frame/CMainFrame.h"
#include "shell/frame/DisplayWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

// Failures show QStrings as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vemlo::test {

inline constexpr int BOOT_TIMEOUT_MS = 30000;
inline constexpr char PROMPT[] = "A:\\>";
inline constexpr char VERSION_TEXT[] = "FreeCom version";

inline QString Id(int id) {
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

    static QString TestInstanceKey() { return QStringLiteral("VemloPC-test-%1").arg(getpid()); }

    // arguments: the program's command line after its name.
    void Start(QString instanceKey = TestInstanceKey(), const QStringList& arguments = {}) {
        app_ = std::make_unique<CEmulatorApp>(std::make_unique<QtSettingsBackend>(),
                                              std::move(instanceKey));
        ASSERT_TRUE(app_->Start(QStringList{QStringLiteral("VemloPC")} + arguments));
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

    // Read between two guest instructions, as the runner reads it.
    std::vector<std::string> ScreenLines() { return app_->Pc().ScreenText(); }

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

    // Typed the way a user types: into the window, which hands the keys to
    // its focus widget, the next key once the guest took the last.
    void Type(const QString& text) {
        for (QChar c : text) {
            QTest::keyClick(frame_->windowHandle(), c.toLatin1());
            ASSERT_TRUE(test::WaitFor([&] { return KeyQueueEmpty(); }, 5000));
        }
        QTest::keyClick(frame_->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(test::WaitFor([&] { return KeyQueueEmpty(); }, 5000));
    }

    // The window picture shows the screen row holding text pixel for pixel,
    // through the current view and display rectangle, the row is not blank,
    // and the window shows the picture scaled.
    void ExpectWindowShowsRowWith(const char* text) {
        const std::vector<std::string> lines = ScreenLines();
        int row = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) row = int(i);
        ASSERT_GE(row, 0);
        const Display& display = app_->Pc().GetDisplay();
        const DisplayLayout& layout = display.Layout;
        ASSERT_EQ(layout.DisplayRect, (Rect{0, 0, 640, 400})); // 25 rows fill the picture
        int lit = 0, mismatched = 0;
        auto shows = [&] {
            // The surface as the emulation thread leaves it between instructions.
            std::vector<Rgb> expected;
            GetMachine().CallBetweenInstructions([&] {
                const DisplaySurface& surface = display.Surface;
                for (int y = row * 16; y < row * 16 + 16; ++y)
                    for (int x = 0; x < 640; ++x)
                        expected.push_back(surface.ColourTable[surface.Pixel(
                            layout.ViewX + x * layout.ViewWidth / 640,
                            layout.ViewY + y * layout.ViewHeight / 400)]);
            });
            const QImage picture = display_->WindowImage();
            lit = mismatched = 0;
            if (picture.size() != QSize(640, 400)) return false;
            const Rgb background = picture.pixel(639, row * 16) & 0xFFFFFF; // the row ends blank
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 640; ++x) {
                    const Rgb actual = picture.pixel(x, row * 16 + y) & 0xFFFFFF;
                    if (actual != expected[size_t(y * 640 + x)]) ++mismatched;
                    if (actual != background) ++lit;
                }
            }
            return mismatched == 0 && lit > 15 * 20;
        };
        // Once a display tick has painted it (later on a slow, sanitized build).
        test::WaitFor(shows, 10000);
        EXPECT_EQ(mismatched, 0);
        EXPECT_GT(lit, 15 * 20); // the text is drawn, not a blank row
        // The same picture, taken again: the cursor may have blinked meanwhile.
        int misdrawn = 0;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                const QImage now = display_->WindowImage();
                const QImage shown =
                    display_->grab().toImage().convertToFormat(QImage::Format_RGB32);
                misdrawn = test::MisdrawnPixels(shown, display_->PictureRect(), now);
                return misdrawn == 0;
            },
            2000))
            << misdrawn << " pixels misdrawn";
    }

    // The display window's point that shows pixel (x, y) of its picture.
    QPoint AtPicture(int x, int y) const {
        return test::Showing(display_->PictureRect(), QSize(640, 400), x, y);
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

    // The threads of this process that are emulation threads.
    static int EmulationThreads() {
        int count = 0;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) &&
                comm.readAll().trimmed() == QByteArray(EMULATION_THREAD_NAME))
                ++count;
        }
        return count;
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

} // namespace vemlo::test
