/*
 * Fills the controls on activation and writes them back on OK, along two paths. The boot settings
 * are read from the store once, at the first visit, and those values are kept so that OnConfirm
 * can tell which ones changed. The write-protect boxes are read from the drives again at each
 * visit, because a drive can gain or lose its image while the sheet is open. On OK they go
 * straight into the drive objects and not into the store.
 */
#include "shell/pages/COptionsPage.h"

#include "bios/DiskDrive.h"
#include "host/SettingsTable.h"
#include "shell/ControlId.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vemlo {

namespace {

// BIOS drive numbers: floppies count from 0x00, hard disks from 0x80. DRIVE_LABELS and
// writeProtect_ share this index, so the three must keep the same order.
constexpr std::array<uint8_t, 4> DRIVES = {0x00, 0x01, 0x80, 0x81};
constexpr std::array<const char*, 4> DRIVE_LABELS = {
    "Drive A:", "Drive B:", "Drive C:", "Drive D:"};

} // namespace

COptionsPage::COptionsPage(DiskDrives& drives, SettingsStore& settings, QWidget* parent)
    : CPropertyPage(ID_PAGE, parent), drives_(drives), settings_(settings) {
    auto* protect = new QGroupBox(QStringLiteral("Write Protect:"), this);
    auto* protectLayout = new QVBoxLayout(protect);
    for (size_t i = 0; i < writeProtect_.size(); ++i) {
        writeProtect_[i] = new QCheckBox(QString::fromLatin1(DRIVE_LABELS[i]), protect);
        writeProtect_[i]->setObjectName(ControlId(ID_WRITE_PROTECT_A + int(i)));
        protectLayout->addWidget(writeProtect_[i]);
    }
    bootOrder_ = new QComboBox(this);
    bootOrder_->setObjectName(ControlId(ID_BOOT_ORDER));
    bootOrder_->addItem(QStringLiteral("Drive A if available, otherwise Drive C"), 0);
    bootOrder_->addItem(QStringLiteral("Drive C if available, otherwise Drive A"), 1);
    auto* bootLabel = new QLabel(QStringLiteral("&Boot Order:"), this);
    bootLabel->setBuddy(bootOrder_);
    checkBootSector_ = new QCheckBox(QStringLiteral("&Check for Valid Boot Sector"), this);
    checkBootSector_->setObjectName(ControlId(ID_CHECK_BOOT_SECTOR));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(protect);
    layout->addWidget(bootLabel);
    layout->addWidget(bootOrder_);
    layout->addWidget(checkBootSector_);
    layout->addStretch(); // the space the Image Files page needs stays below
}

void COptionsPage::OnFirstActivation() {
    firstBootOrder_ = ReadSetting(settings_, settings::BOOT_ORDER);
    firstCheckBootSector_ = ReadSetting(settings_, settings::CHECK_BOOT_SECTOR) != 0;
    // A stored value other than 0 or 1 has no entry, so findData gives -1 and the list shows no
    // selection. OnConfirm then takes it as 0.
    bootOrder_->setCurrentIndex(bootOrder_->findData(firstBootOrder_));
    checkBootSector_->setChecked(firstCheckBootSector_);
}

void COptionsPage::OnActivate() {
    // Each box follows its own drive, whatever the other drives hold.
    for (size_t i = 0; i < DRIVES.size(); ++i) {
        const DiskDrive* drive = FindDrive(drives_, DRIVES[i]);
        const bool open = drive && drive->handle.IsOpen();
        writeProtect_[i]->setEnabled(open);
        // The open test comes first, so readOnly is not read through a null drive.
        writeProtect_[i]->setChecked(open && drive->readOnly);
    }
}

void COptionsPage::OnConfirm() {
    for (size_t i = 0; i < DRIVES.size(); ++i) {
        DiskDrive* drive = FindDrive(drives_, DRIVES[i]);
        // A drive without an open image keeps its flag; its box is unchecked and disabled, which
        // says nothing about the drive.
        if (drive && drive->handle.IsOpen()) drive->readOnly = writeProtect_[i]->isChecked();
    }
    const int bootOrder = bootOrder_->currentIndex() < 0 ? 0 : bootOrder_->currentData().toInt();
    if (bootOrder != firstBootOrder_) WriteSetting(settings_, settings::BOOT_ORDER, bootOrder);
    const bool check = checkBootSector_->isChecked();
    if (check != firstCheckBootSector_)
        WriteSetting(settings_, settings::CHECK_BOOT_SECTOR, check ? 1 : 0);
}

} // namespace vemlo
