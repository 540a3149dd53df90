// File > Record Session... as a user meets it: the question, the file
// chooser, the restart into a recorded run, keys typed into the window and
// Stop Recording; the headless runner's replay of the file, on the image as
// it was at the restart, ends on the desktop's final screen. A record file
// that cannot be written is refused before anything restarts.
#include "shell/MainFrameFixture.h"
#include "shell/frame/CStatusLine.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

namespace vemlo::test {
namespace {

using test::MainFrameTest;

class SessionRecordTest : public MainFrameTest {
  protected:
    // Answers the question with Yes and the file chooser with path.
    void ChooseRecordFile(const QString& path) {
        OnNextModal([this, path](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains("restarts the machine"));
            test::OnNextModal<QFileDialog>(watchers_.get(), [path](QFileDialog& files) {
                files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
                static_cast<QDialog&>(files).accept();
            });
            box->button(QMessageBox::Yes)->click();
        });
        frame_->CommandAction(ID_FILE_RECORD_SESSION)->trigger();
    }

    QString State() {
        frame_->StatusLine()->Refresh();
        return frame_->StatusLine()->findChild<QLabel*>(CStatusLine::STATE)->text();
    }

    // The prompt on a line below the one that shows text.
    bool PromptAfter(const char* text) {
        const std::vector<std::string> lines = ScreenLines();
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
        return at != lines.end() && std::find(at, lines.end(), PROMPT) != lines.end();
    }
};

TEST_F(SessionRecordTest, RecordedSessionReplaysToTheDesktopsScreen) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("typed.rec"));
    const QString image = dir.filePath(QStringLiteral("replay.img"));
    ASSERT_TRUE(QFile::copy(image_, image));
    ASSERT_NO_FATAL_FAILURE(ChooseRecordFile(record));
    EXPECT_EQ(frame_->CommandAction(ID_FILE_RECORD_SESSION)->text(),
              QString::fromLatin1(STOP_RECORDING_TEXT));
    EXPECT_EQ(State(), QStringLiteral("Recording"));
    ASSERT_TRUE(WaitForText(PROMPT)) << ScreenDump();
    for (const char key : {'v', 'e', 'r'})
        QTest::keyClick(frame_->windowHandle(), key);
    QTest::keyClick(frame_->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(test::WaitFor([&] { return PromptAfter(VERSION_TEXT); }, BOOT_TIMEOUT_MS))
        << ScreenDump();
    frame_->CommandAction(ID_FILE_RECORD_SESSION)->trigger();
    const std::string desktop = ScreenDump();
    EXPECT_EQ(State(), QStringLiteral("Running"));
    EXPECT_EQ(frame_->CommandAction(ID_FILE_RECORD_SESSION)->text(),
              QString::fromLatin1(RECORD_SESSION_TEXT));

    QProcess runner;
    runner.start(QStringLiteral(VEMLO_RUN_PROGRAM),
                 {QStringLiteral("--drive-a"), image, QStringLiteral("--replay"), record,
                  QStringLiteral("--screen-text")});
    ASSERT_TRUE(runner.waitForFinished(90000));
    ASSERT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
    EXPECT_EQ(runner.readAllStandardOutput().toStdString(), desktop);
}

TEST_F(SessionRecordTest, UnwritableRecordFileIsRefusedWithoutARestart) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    const uint64_t before = GetMachine().Run.InstructionsAtBatchEnd.load();
    QString shown;
    OnNextModal([&](QDialog& dialog) {
        // The refusal comes after the question and the chooser.
        test::OnNextModal<QMessageBox>(watchers_.get(), [&](QMessageBox& box) {
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        static_cast<QMessageBox&>(dialog).button(QMessageBox::Yes)->click();
    });
    const QString path = QStringLiteral("/nonexistent-folder/typed.rec");
    test::OnNextModal<QFileDialog>(watchers_.get(), [path](QFileDialog& files) {
        files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog&>(files).accept();
    });
    frame_->CommandAction(ID_FILE_RECORD_SESSION)->trigger();
    EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
    EXPECT_EQ(State(), QStringLiteral("Running"));
    EXPECT_GE(GetMachine().Run.InstructionsAtBatchEnd.load(), before) << "no restart";
}

} // namespace
} // namespace vemlo::test
