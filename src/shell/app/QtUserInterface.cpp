#include "shell/app/QtUserInterface.h"

#include "shell/audio/AudioOutput.h"
#include "shell/dialogs/CProgressDlg.h"
#include "shell/frame/CMainFrame.h"
#include "shell/frame/DisplayWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace vemlo {

namespace {

// The machine start shows five steps and its completion.
constexpr int START_STEPS = 6;

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MessageResult FromQtButton(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    case QMessageBox::Retry:
        return MessageResult::Retry;
    case QMessageBox::Ok:
        return MessageResult::Ok;
    default:
        return MessageResult::Cancel;
    }
}

} // namespace

QtUserInterface::QtUserInterface() = default;
QtUserInterface::~QtUserInterface() = default;

void QtUserInterface::SetFrame(CMainFrame* frame) {
    frame_ = frame;
}

void QtUserInterface::PostCommand(uint32_t command) {
    CMainFrame* frame = frame_.load();
    if (!frame) return;
    QMetaObject::invokeMethod(
        frame, [frame, command] { frame->OnCommand(command); }, Qt::QueuedConnection);
}

void QtUserInterface::PostClose() {
    CMainFrame* frame = frame_.load();
    if (!frame) return;
    QMetaObject::invokeMethod(
        frame, [frame] { frame->RequestClose(); }, Qt::QueuedConnection);
}

MessageResult QtUserInterface::ShowMessageBox(std::string_view text, std::string_view caption,
                                              MessageIcon icon, MessageButtons buttons) {
    const QString qtText = ToQString(text);
    const QString qtCaption = ToQString(caption);
    auto show = [this, qtText, qtCaption, icon, buttons] {
        QMessageBox box(ToQtIcon(icon), qtCaption, qtText, ToQtButtons(buttons), frame_.load());
        box.setObjectName(QStringLiteral("MachineMessage"));
        // Plain buttons, as a native message box has, whatever the style's habit.
        for (QAbstractButton* button : box.buttons())
            button->setIcon(QIcon());
        return FromQtButton(box.exec());
    };
    if (QThread::currentThread() == qApp->thread()) return show();

    // Shown by the user-interface thread; this thread waits for the answer.
    struct Answer {
        bool Given = false;
        MessageResult Result = MessageResult::Cancel;
    };
    auto answer = std::make_shared<Answer>();
    {
        std::lock_guard guard(answerMutex_);
        if (cancelled_) return MessageResult::Cancel;
    }
    QMetaObject::invokeMethod(
        qApp,
        [this, answer, show] {
            {
                std::lock_guard guard(answerMutex_);
                if (cancelled_) return;
            }
            const MessageResult result = show();
            std::lock_guard guard(answerMutex_);
            answer->Result = result;
            answer->Given = true;
            answered_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answerMutex_);
    answered_.wait(lock, [&] { return answer->Given || cancelled_; });
    return answer->Given ? answer->Result : MessageResult::Cancel;
}

void QtUserInterface::CancelMessages() {
    std::lock_guard guard(answerMutex_);
    cancelled_ = true;
    answered_.notify_all();
}

// A tone through the audio output, so that its volume and mute hold here too.
void QtUserInterface::Beep(uint32_t) {
    if (AudioOutput* audio = audio_.load()) audio->Beep();
}

void QtUserInterface::OpenProgress(std::string_view title) {
    // A window still open gives its owner back before the next one takes it.
    if (progress_) progress_->Finish(QString());
    progress_ = std::make_unique<CProgressDlg>(ToQString(title), START_STEPS, frame_.load());
    progress_->Start(false);
}

void QtUserInterface::ShowProgressStep(std::string_view text) {
    if (progress_) progress_->Step(ToQString(text));
}

void QtUserInterface::CloseProgress(std::string_view text) {
    if (!progress_) return;
    progress_->Finish(ToQString(text));
    progress_.reset();
}

} // namespace vemlo
