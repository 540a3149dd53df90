// The clipboard and the guest: Edit > Paste types the clipboard's text into
// DOS at the rate it reads keys (umlauts through Alt and the keypad, line
// breaks as Enter, characters the PC cannot show left out and counted), a
// long paste stops at a key; Edit > Copy Text puts the text screen on the
// clipboard as UTF-8; Machine > Send Ctrl+Alt+Del restarts DOS.
#include "shell/MainFrameFixture.h"
#include "shell/frame/GuestTypist.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QStatusBar>

namespace vemlo::test {
namespace {

using test::MainFrameTest;

class ClipboardTest : public MainFrameTest {
  protected:
    bool Typing() { return frame_->Typist()->Typing(); }
};

TEST_F(ClipboardTest, PastedTextArrivesIntactAndCopyTextGivesItBack) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("copy con pasted.txt"));
    // 4 lines of 49 characters and their line breaks: 200 characters, one
    // of them (the euro sign) without a form on the PC.
    const QStringList lines = {
        QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln: \u00c4pfel, \u00d6l, \u00dcbel 100%"),
        QStringLiteral("Two \u2502 box \u2500 lines \u00b1 and \u00bd half \u00b0 sign"),
        QStringLiteral("Price: 5 \u20ac (no DOS form), a tab\there"),
        QStringLiteral("Signs: {}[]()<>;:'\"/\\|~`^@#$&*_+=-"),
    };
    QString text;
    for (const QString& line : lines) {
        ASSERT_LE(line.size(), 49) << line.toStdString();
        text += line.leftJustified(49, QLatin1Char('.')) + QLatin1Char('\n');
    }
    ASSERT_EQ(text.size(), 200);
    QGuiApplication::clipboard()->setText(text);
    QElapsedTimer timer;
    timer.start();
    frame_->OnCommand(ID_EDIT_PASTE);
    ASSERT_TRUE(test::WaitFor([&] { return !Typing(); }, 60000));
    std::printf("200 characters typed in %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(frame_->statusBar()->currentMessage().contains(
        QStringLiteral("1 character the PC cannot show was left out")))
        << frame_->statusBar()->currentMessage().toStdString();

    // What DOS echoed as it was typed, and what it reads back from the file,
    // line by line (the tab at its stop).
    QStringList expected;
    for (const QString& line : lines) {
        QString shown = line.leftJustified(49, QLatin1Char('.')).remove(QChar(0x20AC));
        const qsizetype tab = shown.indexOf(QLatin1Char('\t'));
        if (tab >= 0) shown.replace(tab, 1, QString(8 - tab % 8, QLatin1Char(' ')));
        expected << shown;
    }
    auto screenShowsAll = [&] {
        const std::string screen = ScreenDump();
        for (const QString& line : expected)
            if (screen.find(line.toStdString()) == std::string::npos) return false;
        return true;
    };
    EXPECT_TRUE(screenShowsAll()) << ScreenDump();
    QTest::keyClick(display_, 'z', Qt::ControlModifier);
    QTest::keyClick(display_, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(Type("cls"));
    ASSERT_NO_FATAL_FAILURE(Type("type pasted.txt"));
    EXPECT_TRUE(test::WaitFor(screenShowsAll, 10000)) << ScreenDump();

    frame_->OnCommand(ID_EDIT_COPY_TEXT);
    const QString copied = QGuiApplication::clipboard()->text();
    for (const QString& line : expected.mid(0, 2))
        EXPECT_TRUE(copied.contains(line)) << copied.toStdString();
    QString screenText;
    for (const std::string& line : ScreenLines())
        screenText += QString::fromStdString(line) + QLatin1Char('\n');
    EXPECT_TRUE(screenText.startsWith(copied)) << copied.toStdString();
}

TEST_F(ClipboardTest, ALongPasteStopsAtTheUsersKey) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("copy con long.txt"));
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1\n").arg(i, 3, 10, QLatin1Char('0'));
    QGuiApplication::clipboard()->setText(text);
    frame_->OnCommand(ID_EDIT_PASTE);
    EXPECT_TRUE(frame_->CommandAction(ID_EDIT_STOP_TYPING)->isEnabled());
    ASSERT_TRUE(WaitForText("line 010", 20000)) << ScreenDump();
    QTest::keyClick(display_, Qt::Key_Escape);
    ASSERT_TRUE(test::WaitFor([&] { return !Typing(); }, 2000));
    EXPECT_FALSE(frame_->CommandAction(ID_EDIT_STOP_TYPING)->isEnabled());
    EXPECT_TRUE(frame_->statusBar()->currentMessage().startsWith(QStringLiteral("Typing stopped")));
    const std::string stoppedAt = ScreenDump();
    QTest::qWait(500);
    EXPECT_EQ(ScreenDump(), stoppedAt); // nothing more comes, not even the Escape
    EXPECT_EQ(stoppedAt.find("line 399"), std::string::npos);
    // The keyboard is the user's again: the file ends where the typing stopped.
    QTest::keyClick(display_, 'z', Qt::ControlModifier);
    QTest::keyClick(display_, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(Type("cls"));
    ASSERT_NO_FATAL_FAILURE(Type("type long.txt"));
    EXPECT_TRUE(WaitForText("line 000", 10000)) << ScreenDump();
    EXPECT_FALSE(app_->Pc().ScreenContainsText("line 399")) << ScreenDump();
}

TEST_F(ClipboardTest, SendCtrlAltDelRestartsDos) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    ASSERT_NO_FATAL_FAILURE(Type("cls"));
    ASSERT_TRUE(test::WaitFor([&] { return !app_->Pc().ScreenContainsText("FreeDOS"); }, 5000));
    frame_->OnCommand(ID_MACHINE_CTRL_ALT_DEL);
    ASSERT_TRUE(WaitForText("FreeDOS", test::BOOT_TIMEOUT_MS)) << ScreenDump();
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
}

} // namespace
} // namespace vemlo::test
