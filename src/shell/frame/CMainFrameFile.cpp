// The frame's own File commands: the screenshot and the recent images.
#include "shell/frame/CMainFrame.h"

#include "pc/AssembledMachine.h"
#include "shell/frame/FrameOwner.h"
#include "shell/frame/RecentImages.h"
#include "shell/run/RunDrives.h"

#include <QAction>
#include <QMenu>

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

void CMainFrame::BuildRecentMenu() {
    auto* file = qobject_cast<QMenu*>(CommandAction(ID_FILE_SAVE_SCREENSHOT)->parent());
    auto* recent = new QMenu(QStringLiteral("Recent &Images"), this);
    recent->setObjectName(QStringLiteral("recentImages"));
    QAction* after = nullptr;
    const QList<QAction*> actions = file->actions();
    for (qsizetype i = 0; i + 1 < actions.size(); ++i)
        if (actions[i] == CommandAction(ID_FILE_SAVE_SCREENSHOT)) after = actions[i + 1];
    file->insertMenu(after, recent);
    connect(recent, &QMenu::aboutToShow, this, [this, recent] {
        recent->clear();
        const SettingsStore& settings = app_.Pc().Settings();
        for (const auto& [kind, heading] : {std::pair{ImageKind::FLOPPY, "Floppy disks"},
                                            std::pair{ImageKind::HARD_DISK, "Hard disks"}}) {
            recent->addSection(QString::fromLatin1(heading));
            const QStringList images = RecentImages(settings, kind);
            if (images.isEmpty()) recent->addAction(QStringLiteral("(none)"))->setEnabled(false);
            for (const QString& path : images) {
                QAction* action = recent->addAction(QFileInfo(path).fileName());
                action->setToolTip(path);
                action->setStatusTip(path);
                action->setData(path);
                connect(action, &QAction::triggered, this, [this, path] { InsertImage(path); });
            }
        }
    });
}

void CMainFrame::RememberOpenImages() {
    for (const QString& path : app_.Drives().OpenImages())
        RememberImage(app_.Pc().Settings(), path);
}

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
