// The installer program's one dialog: the user names the folder on the
// handheld and presses Install.
#pragma once

#include "installer/core/LoadToHandheld.h"

#include <QDialog>

class QLineEdit;

namespace vemlo {

class CLoaderDlg : public QDialog {
  public:
    static constexpr int IDC_FOLDER = 1000;
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr const char* CAPTION = "VemloCE Loader version 2.50";
    static constexpr const char* PROMPT = "Please enter the full name of the Windows CE folder "
                                          "where you wish Vemlo-CE to be installed:";
    static constexpr const char* INITIAL_FOLDER = "\\Program Files\\VemloCE";
    static constexpr const char* COPY_FAILED = "Could not copy Vemlo-CE to your H/PC!";
    // Any mode other than the one that starts a program selects a load.
    static constexpr DWORD LOAD_MODE = 220;

    explicit CLoaderDlg(InstallerModule module, QWidget* parent = nullptr);

  private:
    void OnInstall();

    InstallerModule module_;
    QLineEdit* folder_;
};

// The application icon, shown in the dialog and as its window icon.
QIcon ApplicationIcon();

} // namespace vemlo
