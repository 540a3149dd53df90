// The installer program: one dialog, no arguments; closing the dialog ends it.
#include "handheld/user/HandheldUserSettings.h"
#include "installer/core/InstallerErrorBox.h"
#include "installer/program/CLoaderDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VemloCELoader"));
    const vemlo::HandheldUserSettings settings;
    vemlo::CLoaderDlg dialog(
        {vemlo::ThisModuleResources(), &settings.Store(), vemlo::ShowInstallerErrorBox});
    dialog.exec();
    return 0;
}
