/*
 * Three dialogs that each collect one value: a floppy size in bytes, a hard disk size in bytes, or
 * a target path. The size dialogs update size_ while the user chooses and Cancel does not reset
 * it, so the dialog's result must be checked before Size() is used. The path is read from its edit
 * field on demand. OkCancel gives all three their buttons and connects them to accept and reject.
 */
#include "shell/dialogs/CDiskSizeDlgs.h"

#include "shell/ControlId.h"
#include "shell/dialogs/CSnapSlider.h"
#include "shell/dialogs/DialogFrame.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace vemlo {

namespace {

// One radio button. Size is in bytes, and Column indexes the two-element arrays in the
// constructor, so it must be 0 or 1.
struct FloppyChoice {
    int Control;
    const char* Text;
    uint64_t Size;
    int Column; // 0: 5.25-inch, 1: 3.5-inch
};

// The sizes count 1024-byte units: 360 * 1024 = 368640, and "1.44Mb" is 1440 * 1024 = 1474560.
// Within a column, buttons appear in this order.
constexpr std::array<FloppyChoice, 6> FLOPPY_CHOICES = {{
    {1051, "&180Kb", 184320, 0},
    {1046, "&360Kb", 368640, 0},
    {1047, "1.&2Mb", 1228800, 0},
    {1048, "&720Kb", 737280, 1},
    {1049, "1.&44Mb", 1474560, 1},
    {1050, "2.&88Mb", 2949120, 1},
}};

// The box belongs to the dialog, but the caller still has to place it in a layout. A null okText
// keeps the standard label; the object names stay 1 and 2 either way.
QDialogButtonBox* OkCancel(QDialog* dialog, const char* okText = nullptr) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(ControlId(1));
    if (okText) ok->setText(QString::fromLatin1(okText));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlId(2));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

CFloppySizeDlg::CFloppySizeDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(ControlId(ID_DIALOG));
    setWindowTitle(QStringLiteral("Select Floppy Disk Size"));
    std::array<QGroupBox*, 2> columns = {new QGroupBox(QStringLiteral("5.25\" Disks"), this),
                                         new QGroupBox(QStringLiteral("3.5\" Disks"), this)};
    std::array<QVBoxLayout*, 2> columnLayouts = {new QVBoxLayout(columns[0]),
                                                 new QVBoxLayout(columns[1])};
    QRadioButton* first = nullptr;
    for (const FloppyChoice& choice : FLOPPY_CHOICES) {
        auto* button = new QRadioButton(QString::fromLatin1(choice.Text), columns[choice.Column]);
        button->setObjectName(ControlId(choice.Control));
        columnLayouts[size_t(choice.Column)]->addWidget(button);
        // The last button clicked decides the size; it is captured by value for each button.
        connect(button, &QRadioButton::clicked, this, [this, size = choice.Size] { size_ = size; });
        if (choice.Control == ID_180K) first = button;
    }
    // setChecked does not emit clicked, so size_ keeps its initial 184320, which must match the
    // button checked here. The table must keep its ID_180K entry, or first would be null.
    first->setChecked(true);
    first->setFocus();
    auto* row = new QHBoxLayout;
    row->addWidget(columns[0]);
    row->addWidget(columns[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancel(this));
    FitDialogFrame(*this);
}

QString HardDiskSizeText(uint64_t size) {
    // Tenths are cut, not rounded: 1392640 gives 1 and 392640 / 100000 = 3, so "1.3Mb".
    return QStringLiteral("%1.%2Mb").arg(size / 1000000).arg((size % 1000000) / 100000);
}

CHardDiskSizeDlg::CHardDiskSizeDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(ControlId(ID_DIALOG));
    setWindowTitle(QStringLiteral("Select Hard Disk Size"));
    cylinders_ = new CSnapSlider(ID_CYLINDERS, 20, 1023, 20, 20, 1, this);
    cylinders_->setValue(20);
    text_ = new QLabel(this);
    text_->setObjectName(ControlId(ID_SIZE_TEXT));
    connect(cylinders_, &CSnapSlider::Released, this, &CHardDiskSizeDlg::ShowSize);
    // Fills the label before the slider has been released for the first time; both widgets must
    // exist by now.
    ShowSize();
    auto* label = new QLabel(QStringLiteral("Disk &Size:"), this);
    label->setBuddy(cylinders_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(cylinders_);
    layout->addWidget(text_);
    layout->addWidget(OkCancel(this));
    FitDialogFrame(*this);
}

// Sets the number and its text together, so the label shows the size that Size() returns.
void CHardDiskSizeDlg::ShowSize() {
    size_ = uint64_t(cylinders_->value()) * HARD_DISK_CYLINDER_BYTES;
    text_->setText(HardDiskSizeText(size_));
}

CTransferDlg::CTransferDlg(QWidget* owner, const QString& target) : QDialog(owner) {
    setObjectName(ControlId(ID_DIALOG));
    setWindowTitle(QStringLiteral("Transfer Disk Image"));
    target_ = new QLineEdit(target, this);
    target_->setObjectName(ControlId(ID_TARGET));
    target_->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Please enter a path and file name for the disk image file on the H/PC:"),
        this));
    layout->addWidget(target_);
    QDialogButtonBox* buttons = OkCancel(this, "Transfer");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    FitDialogFrame(*this);
}

QString CTransferDlg::Target() const {
    // Returned as typed, possibly empty; checking the path is left to the caller.
    return target_->text();
}

} // namespace vemlo
