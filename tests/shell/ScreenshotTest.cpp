// File > Save Screenshot: the guest picture at its own size, in the user's
// pictures folder under a time-stamped name, the same picture the headless
// runner saves of the same screen, and a note that says where it went.
#include "shell/MainFrameFixture.h"

#include <QProcess>
#include <QStatusBar>

namespace vemlo::test {
namespace {

using test::MainFrameTest;

constexpr char SCRIPT[] = "{wait-text:A:\\>}ver{wait-text:A:\\>ver}{Enter}{wait-new-text:A:\\>}";

TEST_F(MainFrameTest, SaveScreenshotWritesTheGuestPictureAsTheRunnerDoes) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("ver"));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const std::vector<std::string> lines = ScreenLines();
            int prompts = 0;
            for (const std::string& line : lines)
                prompts += line == test::PROMPT;
            return prompts == 1 && app_->Pc().ScreenContainsText(test::VERSION_TEXT);
        },
        10000))
        << ScreenDump();
    const QDir pictures(test::HomePath(QStringLiteral("Pictures")));
    frame_->OnCommand(ID_FILE_SAVE_SCREENSHOT);
    const QStringList saved = pictures.entryList({QStringLiteral("Vemlo-PC *.png")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << pictures.path().toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Vemlo-PC \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.png$)"))
            .match(saved[0])
            .hasMatch())
        << saved[0].toStdString();
    const QString path = pictures.filePath(saved[0]);
    EXPECT_EQ(frame_->statusBar()->currentMessage(), QStringLiteral("Screenshot saved as ") + path);
    const QImage shot(path);
    // The text screen as the display draws it: 80 x 25 cells of 8 x 16.
    const DisplayLayout& layout = app_->Pc().GetDisplay().Layout;
    ASSERT_EQ(shot.size(), QSize(layout.ContentWidth, layout.ContentHeight));
    ASSERT_EQ(shot.size(), QSize(640, 400));

    // The runner, typing the same, saves the whole surface: the same picture
    // at its top.
    const QString runnerShot = test::HomePath(QStringLiteral("runner.png"));
    QProcess runner;
    runner.start(QStringLiteral(VEMLO_RUN_PROGRAM),
                 {QStringLiteral("--drive-a"), test::CopyFreeDosImage(), QStringLiteral("--type"),
                  QString::fromLatin1(SCRIPT) + QStringLiteral("{shot:%1}").arg(runnerShot),
                  QStringLiteral("--exit-after-type"), QStringLiteral("--seconds"),
                  QStringLiteral("60")});
    ASSERT_TRUE(runner.waitForFinished(90000));
    ASSERT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
    const QImage expected = QImage(runnerShot).convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(expected.height(), shot.height());
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), expected.copy(QRect({}, shot.size())));

    // A second one in the same second gets a name of its own.
    frame_->OnCommand(ID_FILE_SAVE_SCREENSHOT);
    frame_->OnCommand(ID_FILE_SAVE_SCREENSHOT);
    EXPECT_EQ(pictures.entryList({QStringLiteral("Vemlo-PC *.png")}, QDir::Files).size(), 3);
}

} // namespace
} // namespace vemlo::test
