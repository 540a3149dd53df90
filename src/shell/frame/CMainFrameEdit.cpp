// The frame's Edit and Machine commands: the clipboard's text typed into the
// guest at the rate it takes keys, the text screen copied out as UTF-8, and
// Ctrl+Alt+Del sent without the host desktop taking it first.
#include "shell/frame/CMainFrame.h"

#include "machine/BiosDataArea.h"
#include "pc/AssembledMachine.h"
#include "shell/frame/DisplayWindow.h"
#include "shell/frame/FrameOwner.h"
#include "shell/frame/GuestTypist.h"

#include "shell/frame/CStatusLine.h"
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

namespace vemlo {

namespace {

constexpr int NOTE_MS = 8000;

} // namespace

GuestTypist* CMainFrame::MakeTypist() {
    AssembledMachine& pc = app_.Pc();
    auto taken = [&pc](bool bufferToo) {
        Machine& machine = pc.GetMachine();
        MachineLockGuard lock(machine.Lock);
        if (!pc.Devices().keyboard.queue.Empty()) return false;
        const uint8_t* memory = machine.Memory.Base();
        return !bufferToo ||
               ReadBiosWord(memory, BDA_KEY_HEAD) == ReadBiosWord(memory, BDA_KEY_TAIL);
    };
    auto* typist = new GuestTypist(*display_, std::move(taken), this);
    connect(typist, &GuestTypist::Finished, this, &CMainFrame::OnTypingFinished);
    CommandAction(ID_EDIT_STOP_TYPING)->setEnabled(false);
    return typist;
}

void CMainFrame::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        Note(QStringLiteral("The clipboard holds no text."));
        return;
    }
    leftOut_ += typist_->TypeText(text);
    CommandAction(ID_EDIT_STOP_TYPING)->setEnabled(true);
    Note(QStringLiteral("Typing the clipboard's text; any key stops it."));
}

void CMainFrame::SendCtrlAltDel() {
    typist_->TypeKeys(CtrlAltDelKeys());
    CommandAction(ID_EDIT_STOP_TYPING)->setEnabled(true);
}

void CMainFrame::OnTypingFinished(bool stopped) {
    CommandAction(ID_EDIT_STOP_TYPING)->setEnabled(false);
    QString note = stopped ? QStringLiteral("Typing stopped.") : QStringLiteral("Typed.");
    if (leftOut_ > 0)
        note += QStringLiteral(" %1 character%2 the PC cannot show %3 left out.")
                    .arg(leftOut_)
                    .arg(leftOut_ == 1 ? "" : "s")
                    .arg(leftOut_ == 1 ? "was" : "were");
    Note(note, leftOut_ > 0);
    leftOut_ = 0;
}

void CMainFrame::CopyText() {
    std::vector<std::string> lines = app_.Pc().ScreenText();
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    QString text;
    for (const std::string& line : lines)
        text += QString::fromStdString(line) + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
    Note(QStringLiteral("The screen's text is on the clipboard."));
}

void CMainFrame::Note(const QString& text, bool mustSee) {
    statusLine_->showMessage(text, NOTE_MS);
    if (mustSee && !statusLine_->isVisible()) ShowMessage(text);
}

} // namespace vemlo
