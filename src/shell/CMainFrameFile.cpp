// The frame's own File commands: the screenshot.
#include "shell/CMainFrame.h"

#include "shell/CEmulatorApp.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vemlo {

namespace {

// "Vemlo-PC 2027-01-03 00-57-12.png" in folder, or with " (2)" ... when
// that file is there already.
QString ScreenshotPath(const QDir& folder) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    QString path = folder.filePath(QStringLiteral("Vemlo-PC %1.png").arg(stamp));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("Vemlo-PC %1 (%2).png").arg(stamp).arg(n));
    return path;
}

} // namespace

void CMainFrame::SaveScreenshot() {
    if (app_.MachineEnded()) return;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath();
    const QDir folder(pictures);
    std::string error;
    if (!folder.mkpath(QStringLiteral("."))) {
        ShowMessage(QStringLiteral("The screenshot could not be saved: the folder %1 cannot be "
                                   "made.")
                        .arg(pictures));
        return;
    }
    const QString path = ScreenshotPath(folder);
    if (!app_.Pc().WriteScreenPicture(path.toStdString(), error)) {
        ShowMessage(QStringLiteral("The screenshot could not be saved: %1.")
                        .arg(QString::fromStdString(error)));
        return;
    }
    Note(QStringLiteral("Screenshot saved as %1").arg(path), true);
}

} // namespace vemlo
