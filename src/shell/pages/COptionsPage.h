// The "Options" page of "Disk Drives": write protection of the drives that
// hold an image (at once, not stored) and the boot settings (stored, used at
// the next boot).
#pragma once

#include "shell/pages/CPropertySheet.h"

#include <array>

class QCheckBox;
class QComboBox;

namespace vemlo {

struct DiskDrives;
class SettingsStore;

class COptionsPage final : public CPropertyPage {
    Q_OBJECT
  public:
    static constexpr int ID_PAGE = 167;
    static constexpr int ID_WRITE_PROTECT_A = 1121; // B:, C:, D: follow
    static constexpr int ID_BOOT_ORDER = 1073;
    static constexpr int ID_CHECK_BOOT_SECTOR = 1114;

    COptionsPage(DiskDrives& drives, SettingsStore& settings, QWidget* parent);

    void OnConfirm() override;

  protected:
    void OnFirstActivation() override;
    void OnActivate() override;

  private:
    DiskDrives& drives_;
    SettingsStore& settings_;
    std::array<QCheckBox*, 4> writeProtect_{};
    QComboBox* bootOrder_;
    QCheckBox* checkBootSector_;
    int firstBootOrder_ = 0;
    bool firstCheckBootSector_ = false;
};

} // namespace vemlo
