// The "Printer" page of "Communication Configuration": whether LPT1 has a
// printer (from the next start on) and the folder its jobs are saved in (at
// once). A folder that cannot take files is said so on OK; the jobs then go
// to the standard folder, as the printer does with any folder that fails.
#pragma once

#include "shell/pages/CPropertySheet.h"

class QCheckBox;
class QLineEdit;

namespace vemlo {

class SettingsStore;

class CPrinterPage final : public CPropertyPage {
    Q_OBJECT
  public:
    // No identifiers in the dialog descriptions: named for the tests.
    static constexpr const char* ENABLED = "printerEnabled";
    static constexpr const char* FOLDER = "printerFolder";
    static constexpr const char* BROWSE = "printerBrowse";

    CPrinterPage(SettingsStore& settings, QWidget* parent);

    void OnConfirm() override;
    // Why jobs cannot be saved in the folder; empty when they can.
    static QString FolderProblem(const QString& folder);

  protected:
    void OnFirstActivation() override;

  private:
    void Browse();

    SettingsStore& settings_;
    QCheckBox* enabled_;
    QLineEdit* folder_;
    bool wasEnabled_ = false;
};

} // namespace vemlo
