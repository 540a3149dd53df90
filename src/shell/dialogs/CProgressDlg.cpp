/*
 * Shows progress while the caller goes on working on the same thread. Start builds the window and
 * disables the owner, each Step advances the bar and lets waiting events run, and Finish enables
 * the owner and closes. Cancel only sets a flag; it does not interrupt the work itself.
 */
#include "shell/dialogs/CProgressDlg.h"

#include "shell/ControlId.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace vemlo {

namespace {

// An upper limit, not a fixed delay: event processing returns earlier once nothing is pending.
constexpr int MESSAGE_WAIT_MS = 1000;

} // namespace

// Not a child of its owner: disabling the owner would disable the window and
// its Cancel button with it. It stays above the owner as its transient window.
CProgressDlg::CProgressDlg(QString title, int steps, QWidget* owner)
    : QDialog(nullptr), title_(std::move(title)), steps_(steps), owner_(owner) {}

void CProgressDlg::Start(bool withCancel) {
    setObjectName(ControlId(withCancel ? ID_WITH_CANCEL : ID_WITHOUT_CANCEL));
    auto* layout = new QVBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(ControlId(ID_PROGRESS));
    bar_->setRange(0, steps_);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    text_ = new QLabel(this);
    text_->setObjectName(ControlId(ID_TEXT));
    text_->setMinimumWidth(280);
    layout->addWidget(bar_);
    layout->addWidget(text_);
    if (withCancel) {
        cancel_ = new QPushButton(tr("Cancel"), this);
        cancel_->setObjectName(ControlId(ID_CANCEL));
        connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
        layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    }
    setWindowTitle(title_);
    adjustSize();
    if (owner_) {
        // Forces the native window into being; before that windowHandle() would be null.
        winId();
        if (QWindow* above = owner_->window()->windowHandle())
            windowHandle()->setTransientParent(above);
    }
    const QRect area =
        owner_ && owner_->isVisible() ? owner_->frameGeometry() : screen()->availableGeometry();
    // Needs the size from adjustSize(): a 300 x 100 window in an 800 x 600 area at 0,0 moves to
    // 399 - 149, 299 - 49 = 250,250.
    move(area.center() - rect().center());
    show();
    repaint();
    if (owner_) {
        owner_->repaint();
        owner_->setEnabled(false);
    }
}

void CProgressDlg::Step(const QString& text) {
    // Steps beyond steps_ leave the bar full.
    if (bar_) bar_->setValue(std::min(bar_->value() + 1, steps_));
    if (text_) text_->setText(text);
    activateWindow();
    repaint();
    LetMessagesThrough();
}

void CProgressDlg::Finish(const QString& text) {
    if (text_) text_->setText(text);
    if (bar_) bar_->setValue(std::min(bar_->value() + 1, steps_));
    repaint();
    // Undoes the disabling in Start, before closing, so the owner can take input again at once.
    if (owner_) owner_->setEnabled(true);
    close();
}

void CProgressDlg::LetMessagesThrough() {
    // Slots, Cancel's among them, run inside this call, so callers of Step must tolerate re-entry.
    QCoreApplication::processEvents(QEventLoop::AllEvents, MESSAGE_WAIT_MS);
}

} // namespace vemlo
