// Printing from DOS with the printer setting on: COPY of a file to PRN and
// a listing redirected to PRN each become a job file in the chosen folder,
// and the Printer page stores the setting and says when a folder cannot
// take files.
#include "shell/MainFrameFixture.h"
#include "shell/pages/CPrinterPage.h"
#include "shell/pages/SettingsSheets.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

namespace vemlo::test {
namespace {

using test::MainFrameTest;

class DosPrintingTest : public MainFrameTest {
  protected:
    // The folder is removed and not made again, so Jobs() starts out empty and the first job has
    // to create it.
    void SetUp() override {
        MainFrameTest::SetUp();
        jobs_ = test::HomePath(QStringLiteral("print-jobs"));
        QDir(jobs_).removeRecursively();
        Set("Printer/Enabled", 1);
        Set("Printer/Folder", jobs_);
    }

    // Removing the key "Printer" takes Enabled and Folder with it, so neither setting reaches a
    // later test.
    void TearDown() override {
        MainFrameTest::TearDown();
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        store.remove("Printer");
    }

    static void Set(const QString& key, const QVariant& value) {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        store.setValue(key, value);
        store.sync();
    }

    // A folder that does not exist yet gives an empty list, so this can be polled before the first
    // job. The order is by name, not by time of printing.
    QStringList Jobs() const { return QDir(jobs_).entryList(QDir::Files, QDir::Name); }

    // A file that cannot be opened reads as empty, the same as an empty job.
    QByteArray Job(const QString& name) const {
        QFile file(QDir(jobs_).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString jobs_;
};

TEST_F(DosPrintingTest, CopyToPrnAndDirToPrnBecomeJobFiles) {
    ASSERT_NO_FATAL_FAILURE(StartAndBoot());
    // The file as the FAT tools read it from the image.
    QProcess mcopy;
    mcopy.start(QStringLiteral("mcopy"), {QStringLiteral("-n"), QStringLiteral("-i"), image_,
                                          QStringLiteral("::AUTOEXEC.BAT"), QStringLiteral("-")});
    // Also false when mcopy could not be started, so a machine without mtools fails here.
    ASSERT_TRUE(mcopy.waitForFinished(10000));
    QByteArray expected = mcopy.readAllStandardOutput();
    // Trailing 0x1A bytes are DOS end-of-file marks, which the printed job is expected to lack:
    // "A\r\n\x1A\x1A" is compared as "A\r\n".
    while (expected.endsWith('\x1A'))
        expected.chop(1);
    // With nothing expected, an unreadable job would pass the comparison below.
    ASSERT_FALSE(expected.isEmpty());

    ASSERT_NO_FATAL_FAILURE(Type("copy autoexec.bat prn"));
    ASSERT_TRUE(test::WaitFor([&] { return Jobs().size() == 1; }, 10000)) << ScreenDump();
    EXPECT_EQ(Job(Jobs()[0]), expected);
    EXPECT_TRUE(Jobs()[0].endsWith(QStringLiteral(".txt"))) << Jobs()[0].toStdString();

    ASSERT_NO_FATAL_FAILURE(Type("dir > prn"));
    ASSERT_TRUE(test::WaitFor([&] { return Jobs().size() == 2; }, 10000)) << ScreenDump();
    QString listing; // the job that is not the copied file
    // The listing's file name may sort before or after the first job's, so it is found by content.
    for (const QString& name : Jobs())
        if (Job(name) != expected) listing = QString::fromUtf8(Job(name));
    EXPECT_TRUE(listing.contains(QStringLiteral("bytes free"))) << listing.toStdString();
    // Two spaces: COMMAND has 7 letters, is padded to 8, and a separator follows.
    EXPECT_TRUE(listing.contains(QStringLiteral("COMMAND  COM"))) << listing.toStdString();
    EXPECT_FALSE(app_->Pc().ScreenContainsText("bytes free")) << ScreenDump();
}

TEST_F(DosPrintingTest, ThePrinterPageStoresTheSettingAndNamesAFolderThatCannotBeUsed) {
    // Undoes the 1 from SetUp before the program starts, so the box is expected unchecked.
    Set("Printer/Enabled", 0);
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString file = test::HomePath(QStringLiteral("not-a-folder"));
    // Opening for writing creates the file, giving a path that exists but is no folder.
    QFile(file).open(QIODevice::WriteOnly);
    QString warning;
    OnNextModal([&](QDialog& dialog) {
        auto* sheet = qobject_cast<CPropertySheet*>(&dialog);
        ASSERT_NE(sheet, nullptr);
        auto* tabs = sheet->findChild<QTabWidget*>();
        tabs->setCurrentIndex(1);
        auto* page = sheet->findChild<CPrinterPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->findChild<QCheckBox*>(CPrinterPage::ENABLED)->isChecked());
        page->findChild<QCheckBox*>(CPrinterPage::ENABLED)->setChecked(true);
        page->findChild<QLineEdit*>(CPrinterPage::FOLDER)->setText(file);
        // Set up before accept(), because the warning box opens while the sheet is being accepted.
        OnNextModal([&](QDialog& box) {
            warning = qobject_cast<QMessageBox*>(&box)->text();
            box.accept();
        });
        dialog.accept();
    });
    frame_->OnCommand(ID_SETTINGS_COMMUNICATION);
    EXPECT_TRUE(warning.contains(file + QStringLiteral(" is not a folder.")))
        << warning.toStdString();
    // The warning does not hold back the save: both values are stored, even the unusable folder.
    EXPECT_EQ(app_->Pc().Settings().ReadInt("Printer", "Enabled", 0), 1);
    EXPECT_EQ(app_->Pc().Settings().ReadString("Printer", "Folder", ""), file.toStdString());
    EXPECT_EQ(CPrinterPage::FolderProblem(jobs_), QString()); // made at the first job
}

} // namespace
} // namespace vemlo::test
