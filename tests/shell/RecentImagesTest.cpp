// File > Recent Images: the last eight images of each kind, most recent
// first, from the start's drives, drops and the Disk Drives dialog; choosing
// one puts it in the drive as a drop does.
#include "shell/frame/RecentImages.h"
#include "host/MemorySettingsBackend.h"
#include "shell/MainFrameFixture.h"

#include <QMenu>
#include <QMessageBox>

namespace vemlo::test {
namespace {

using test::MainFrameTest;

// An empty file of the given size: the size alone says floppy or hard disk.
QString ImageFile(const QString& name, qint64 size) {
    const QString path = test::HomePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(size);
    return path;
}

TEST(RecentImages, EightPerKindMostRecentFirst) {
    SettingsStore settings(std::make_unique<MemorySettingsBackend>());
    const QString disk = ImageFile(QStringLiteral("hd.img"), 10 * 1024 * 1024);
    QStringList floppies;
    for (int i = 0; i < 9; ++i)
        floppies << ImageFile(QStringLiteral("f%1.img").arg(i), 368640);
    for (const QString& floppy : floppies)
        RememberImage(settings, floppy);
    RememberImage(settings, disk);
    RememberImage(settings, floppies[3]); // again: moves up, not in twice
    const QStringList recent = RecentImages(settings, ImageKind::FLOPPY);
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(recent[0], floppies[3]);
    EXPECT_EQ(recent[1], floppies[8]);
    EXPECT_FALSE(recent.contains(floppies[0])); // the oldest dropped off
    EXPECT_EQ(recent.count(floppies[3]), 1);
    EXPECT_EQ(RecentImages(settings, ImageKind::HARD_DISK), QStringList{disk});
}

TEST_F(MainFrameTest, RecentImagesMenuListsTheStartsImageAndInsertsAChoice) {
    const QString other = test::HomePath(QStringLiteral("other.img"));
    QFile::remove(other);
    ASSERT_TRUE(QFile::copy(image_, other));
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        store.remove("Recent"); // what the tests before used
        store.sync();
        SettingsStore settings(std::make_unique<QtSettingsBackend>());
        RememberImage(settings, other);
    }
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    auto* menu = frame_->findChild<QMenu*>(QStringLiteral("recentImages"));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList shown;
    QAction* choice = nullptr;
    for (QAction* action : menu->actions()) {
        shown << action->text();
        if (action->data().toString() == QFileInfo(other).absoluteFilePath()) choice = action;
    }
    // The start's floppy first, then the one remembered before; no hard disk yet.
    EXPECT_EQ(shown, (QStringList{"Floppy disks", QFileInfo(image_).fileName(), "other.img",
                                  "Hard disks", "(none)"}));
    ASSERT_NE(choice, nullptr);
    OnNextModal([](QDialog& dialog) {
        qobject_cast<QMessageBox*>(&dialog)->button(QMessageBox::No)->click();
    });
    choice->trigger(); // into A:, then the question whether to restart
    EXPECT_EQ(app_->Pc().Devices().drives.floppies[0].path,
              QFileInfo(other).absoluteFilePath().toStdString());
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().at(1)->text(), "other.img");
}

} // namespace
} // namespace vemlo::test
