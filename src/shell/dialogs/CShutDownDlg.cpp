/*
 * Builds the question box in which the user picks shutting down or restarting and then confirms or
 * refuses. The constructor does all the work; afterwards a click on a radio button writes choice_,
 * and Yes or No ends the dialog as accepted or rejected. A refusal leaves choice_ at the last
 * pick, so a caller tests the dialog's result before it uses Choice().
 */
#include "shell/dialogs/CShutDownDlg.h"

#include "shell/ControlId.h"
#include "shell/dialogs/DialogFrame.h"
#include "shell/dialogs/ProgramIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vemlo {

namespace {

constexpr int ICON_PIXELS = 32;

} // namespace

CShutDownDlg::CShutDownDlg(QWidget* owner, int choice) : QDialog(owner), choice_(choice) {
    setObjectName(ControlId(ID_DIALOG));
    setWindowTitle(QStringLiteral("Shut Down Vemlo-PC"));

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(DrawProgramIcon(ICON_LARGE, ICON_PIXELS)));
    auto* question = new QLabel(QStringLiteral("Are you sure you want to:"), this);
    auto* shutDown = new QRadioButton(QStringLiteral("&Shut down Vemlo-PC?"), this);
    shutDown->setObjectName(ControlId(ID_SHUT_DOWN));
    auto* restart = new QRadioButton(QStringLiteral("&Restart Vemlo-PC?"), this);
    restart->setObjectName(ControlId(ID_RESTART));
    (choice_ == CHOICE_SHUT_DOWN ? shutDown : restart)->setChecked(true);
    // clicked comes from a click and not from setChecked, so the preset above keeps the choice_
    // given by the caller.
    connect(shutDown, &QRadioButton::clicked, this, [this] { choice_ = CHOICE_SHUT_DOWN; });
    connect(restart, &QRadioButton::clicked, this, [this] { choice_ = CHOICE_RESTART; });

    auto* yes = new QPushButton(QStringLiteral("&Yes"), this);
    yes->setObjectName(ControlId(ID_YES));
    yes->setDefault(true);
    auto* no = new QPushButton(QStringLiteral("&No"), this);
    no->setObjectName(ControlId(ID_NO));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);

    auto* choices = new QVBoxLayout;
    choices->addWidget(question);
    choices->addWidget(shutDown);
    choices->addWidget(restart);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(choices);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Must stay last: the fit measures the finished layout and the caption set above.
    FitDialogFrame(*this);
}

} // namespace vemlo
