/*
 * Builds a tabbed sheet with one page, whose picture label stays empty until the page is first
 * shown. The page's constructor lays out the labels, and its show event then draws the picture in
 * memory and hands it over once. The sheet creates the page inside its tab widget and closes
 * through OK, which accepts the dialog. Parent links own the widgets, so nothing is deleted by
 * hand.
 */
#include "shell/dialogs/CAboutPage.h"

#include "shell/ControlId.h"
#include "shell/dialogs/DialogFrame.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vemlo {

namespace {

// The program's picture, drawn once: a screen with the prompt on it.
QPixmap ProgramPicture() {
    // Same 96 x 72 as the label's fixed size, so the picture fills it exactly. A QPixmap needs the
    // running application object, so this cannot become a static built before main.
    QPixmap picture(96, 72);
    picture.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&picture);
    painter.fillRect(8, 8, 80, 50, Qt::black);
    painter.setPen(QColor(0xA0, 0xA0, 0xA4));
    painter.setFont(QFont(QStringLiteral("Monospace"), 8));
    painter.drawText(QRect(12, 12, 72, 42), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("A:\\>_"));
    painter.fillRect(30, 60, 36, 6, QColor(0x80, 0x80, 0x80));
    return picture;
}

} // namespace

CAboutPage::CAboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(ControlId(ID_PAGE));
    picture_ = new QLabel(this);
    picture_->setObjectName(ControlId(ID_PICTURE));
    // Reserves the room while the label is still empty; the layout does not shift when the picture
    // arrives.
    picture_->setFixedSize(96, 72);
    auto* version = new QLabel(QStringLiteral("Version 2.50"), this);
    version->setObjectName(ControlId(ID_VERSION));
    auto* notice = new QLabel(
        QStringLiteral("A PC/XT-class personal computer emulator for the desktop."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addWidget(notice, 0, Qt::AlignHCenter);
}

void CAboutPage::showEvent(QShowEvent* event) {
    // The picture arrives when the page first becomes active.
    if (!pictureSet_) {
        picture_->setPixmap(ProgramPicture());
        pictureSet_ = true;
    }
    QWidget::showEvent(event);
}

CInformationSheet::CInformationSheet(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Information"));
    auto* tabs = new QTabWidget(this);
    tabs->addTab(new CAboutPage(tabs), QStringLiteral("About"));
    // A plain button, as the native sheet has, whatever the style's habit.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(ok, 0, Qt::AlignRight);
    FitDialogFrame(*this);
}

} // namespace vemlo
