// The Disk Drives sheet's Image Files page on the running program, with real
// image files, a host floppy standing in as a regular file and the stand-in
// handheld reached through the real link library.
#include "bios/DiskDrive.h"
#include "handheld/HandheldFolder.h"
#include "host/SettingsTable.h"
#include "qt/QtSettingsBackend.h"
#include "shell/ShellTestSupport.h"
#include "shell/app/CEmulatorApp.h"
#include "shell/dialogs/CDiskSizeDlgs.h"
#include "shell/dialogs/CProgressDlg.h"
#include "shell/dialogs/CSnapSlider.h"
#include "shell/frame/CMainFrame.h"
#include "shell/pages/CImageFilesPage.h"
#include "shell/pages/SettingsSheets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include <unistd.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::ClickControl;
using test::Control;
using test::OnNextModal;

// A file that cannot be opened gives no bytes, just as an empty one does.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts the whole program on a fresh settings store with a FreeDOS image in A:, then drives the
// modal sheet from inside its own event loop. A test registers handlers for the windows it
// expects, RunSheet opens the sheet, and afterwards the test looks at the files, the stored
// settings and the running drives.
class DiskDrivesDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image_ = test::CopyFreeDosImage();
        ASSERT_FALSE(image_.isEmpty());
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        // Drops what an earlier test stored, so that B: and C: start empty.
        store.clear();
        store.setValue("Disks/DriveA", image_);
        // The image path must be in the file before the program below starts and reads its
        // settings.
        store.sync();
        // The process number in the name keeps test programs that run side by side apart.
        app_ = std::make_unique<CEmulatorApp>(std::make_unique<QtSettingsBackend>(),
                                              QStringLiteral("VemloPC-drives-%1").arg(getpid()));
        ASSERT_TRUE(app_->Start({QStringLiteral("VemloPC")}));
    }

    void TearDown() override {
        // Goes first: it owns the timers that wait for windows, and none of them may fire while
        // the program is being taken down.
        watchers_.reset();
        app_.reset();
    }

    // Runs the sheet with the link library looked for in libraryDirectory
    // and the file dialogs answered by the next entry of files_.
    void RunSheet(std::function<void(QDialog&)> handle,
                  QString libraryDirectory = QStringLiteral(VEMLOPCRAPI_DIRECTORY)) {
        CDiskDrivesSheet sheet(app_->Pc(), app_->MainFrame());
        CImageFilesPage* page = sheet.ImageFiles();
        // Both hooks are set before exec shows the page, so its first activation already looks in
        // this directory.
        page->LibraryDirectory = libraryDirectory;
        page->ChooseFile = [this](QWidget*, const FileDialogRequest& request) {
            // Recorded before the answer is chosen, so a test can also check requests that end up
            // cancelled.
            requests_.push_back(request);
            // With no answers left the empty string stands for a cancelled file dialog.
            if (files_.empty()) return QString();
            const QString next = files_.front();
            files_.erase(files_.begin());
            return next;
        };
        bool handled = false;
        // Registered before exec, which blocks until the sheet closes. The handler does the test's
        // work inside that loop, and the reject after it lets exec return.
        OnNextModal<QDialog>(watchers_.get(), [&](QDialog& dialog) {
            handle(dialog);
            handled = true;
            dialog.reject();
        });
        sheet.exec();
        // Catches a sheet that closed without the handler having run, in which case none of the
        // checks inside it would have been made.
        EXPECT_TRUE(handled);
    }

    // Answers the next message box with one of its buttons, keeping its text.
    void ExpectMessage(QString* text, QMessageBox::StandardButton answer = QMessageBox::Ok) {
        // Must be called before the action that opens the box, since that action does not return
        // until the box has been answered.
        OnNextModal<QMessageBox>(watchers_.get(), [text, answer](QMessageBox& box) {
            // Callers that do not care for the wording pass null.
            if (text) *text = box.text();
            ASSERT_NE(box.button(answer), nullptr);
            box.button(answer)->click();
        });
    }

    // Presses Cancel on the progress window as soon as it shows (the first
    // step that lets events through), then answers the message that follows.
    void PressCancelOnProgress(QString* message) {
        // Belongs to watchers_, so a timer whose progress window never showed is deleted in
        // TearDown at the latest.
        auto* presser = new QTimer(watchers_.get());
        QObject::connect(presser, &QTimer::timeout, presser, [this, message, presser] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<CProgressDlg*>(w); progress && w->isVisible())
                    if (ClickControl(*progress, CProgressDlg::ID_CANCEL)) {
                        // Stopped first, so Cancel is pressed once only; the answer to the message
                        // is registered before control returns to the copy that will show it.
                        presser->stop();
                        ExpectMessage(message);
                    }
        });
        // An interval of 0 fires each time events are processed, so the press comes at the first
        // chance the copy gives.
        presser->start(0);
    }

    // Reads the stored value through a QSettings of its own, not through the program. A missing
    // key and a cleared one both give the empty string.
    QString Setting(const char* key) {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        return store.value(key).toString();
    }

    // The drives of the running machine. They can differ from the stored settings: a change to a
    // hard disk is stored at once but not applied to them.
    DiskDrives& Drives() { return app_->Pc().Devices().drives; }

    // A hard-disk image of 20 cylinders, open in the running C: and stored.
    void RunWithHardDisk(const QString& path) {
        {
            // The inner block closes the file before the drive opens it. 20 cylinders of 69632
            // bytes make 1392640 bytes.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.resize(20 * 69632);
        }
        // 0x80 is the BIOS number of the first hard disk, found below as hardDisks[0].
        ASSERT_TRUE(OpenDrive(Drives(), 0x80, path.toStdString(), 0, false));
        WriteSetting(app_->Pc().Settings(), settings::DRIVE_C, path.toStdString());
    }

    QString image_;
    // Answers for the file dialogs, used from the front; RunSheet removes each one as it is given.
    std::vector<QString> files_;
    // Every file dialog request since the test began. It is not cleared between sheets, so later
    // rounds look at the last entry.
    std::vector<FileDialogRequest> requests_;
    std::unique_ptr<QObject> watchers_ = std::make_unique<QObject>();
    std::unique_ptr<CEmulatorApp> app_;
};

// Only A: holds a disk, so each rule for the buttons is seen on a full drive and on an empty one.
TEST_F(DiskDrivesDialogTest, TextFieldsAndEnableRulesAtFirstActivation) {
    RunSheet([&](QDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Disk Drives");
        EXPECT_EQ(Control<QLineEdit>(sheet, 1000)->text(), image_);
        EXPECT_EQ(Control<QLineEdit>(sheet, 1003)->text(), "<No Disk>");
        EXPECT_EQ(Control<QLineEdit>(sheet, 1014)->text(), "<No Disk>");
        EXPECT_TRUE(Control<QPushButton>(sheet, 1006)->isEnabled());  // eject A:
        EXPECT_FALSE(Control<QPushButton>(sheet, 1007)->isEnabled()); // eject B:
        EXPECT_FALSE(Control<QPushButton>(sheet, 1016)->isEnabled()); // dump: an image file
        EXPECT_TRUE(Control<QPushButton>(sheet, 1017)->isEnabled());  // transfer A:
        EXPECT_FALSE(Control<QPushButton>(sheet, 1019)->isEnabled()); // transfer B: empty
        EXPECT_EQ(Control<QPushButton>(sheet, 1021), nullptr);        // no dump for hard disks
        // B: is clicked before A:, which fixes the order of the two requests checked below.
        ClickControl(sheet, 1004);                                    // Insert for B:, cancelled
        ClickControl(sheet, 1001);                                    // Insert for A:, cancelled
    });
    // An empty drive proposes its default name, a full one its image, in a
    // folder that exists (the per-user one, made on first use).
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[0].ProposedName, "DriveB.dsk");
    EXPECT_EQ(requests_[1].ProposedName, image_);
    EXPECT_TRUE(QFileInfo(requests_[0].Directory).isDir()) << requests_[0].Directory.toStdString();
    EXPECT_EQ(Setting("Disks/DriveB"), ""); // nothing chosen, nothing changed
}

// The first test finds the transfer button for A: enabled with the same image inserted, so here
// only the library can be what disables it.
TEST_F(DiskDrivesDialogTest, WithoutTheLinkLibraryOrOneOfItsNamesTransferIsDisabled) {
    const QString empty = test::HomePath(QStringLiteral("no-library"));
    // The folder exists but is empty, so what fails is the search for the library and not the
    // folder itself.
    QDir().mkpath(empty);
    for (const QString& directory : {empty, QStringLiteral(PARTIAL_LIBRARY_DIRECTORY)}) {
        RunSheet(
            [&](QDialog& sheet) {
                EXPECT_FALSE(Control<QPushButton>(sheet, 1017)->isEnabled())
                    << directory.toStdString();
                EXPECT_FALSE(sheet.findChild<CImageFilesPage*>()->HasLinkLibrary());
            },
            directory);
    }
}

TEST_F(DiskDrivesDialogTest, NewFloppyCreatesAnEmptyImageOfTheChosenSize) {
    struct Case {
        int Control;
        qint64 Size;
        bool Note;
    };
    // The sizes are 180 x 1024 = 184320 and 1440 x 1024 = 1474560 bytes. Only the small one needs
    // the extra switch for FORMAT in its message.
    for (const Case c : {Case{1051, 184320, true}, Case{1049, 1474560, false}}) {
        const QString path = test::HomePath(QStringLiteral("new-%1.dsk").arg(c.Size));
        files_ = {path};
        QString message;
        RunSheet([&](QDialog& sheet) {
            OnNextModal<CFloppySizeDlg>(watchers_.get(), [&](CFloppySizeDlg& sizes) {
                // The 180K button is the preselected one in both rounds; only the second round
                // really changes the choice.
                EXPECT_TRUE(Control<QRadioButton>(sizes, 1051)->isChecked());
                Control<QRadioButton>(sizes, c.Control)->click();
                // Registered before accept, which leads on to the message box. Each window's
                // handler sets up the next one in the same way.
                ExpectMessage(&message);
                sizes.accept();
            });
            ClickControl(sheet, 1005); // New for B:
            EXPECT_EQ(Control<QLineEdit>(sheet, 1003)->text(), path);
        });
        EXPECT_EQ(QFileInfo(path).size(), c.Size);
        EXPECT_EQ(FileBytes(path), QByteArray(int(c.Size), '\0'));
        EXPECT_EQ(message.contains(QStringLiteral("'/\u2060F:180'")), c.Note); // kept on one line
        EXPECT_TRUE(message.startsWith("You will need to format this disk image"));
        // A new floppy is stored and also opened in the running machine at once, unlike a new hard
        // disk.
        EXPECT_EQ(Setting("Disks/DriveB"), path);
        EXPECT_EQ(Setting("Disks/CurrentDir"), QFileInfo(path).absolutePath());
        EXPECT_TRUE(Drives().floppies[1].handle.IsOpen());
        ASSERT_FALSE(requests_.empty());
        EXPECT_TRUE(requests_.back().Save);
        // New proposes the plain drive name even in the second round, when B: already holds the
        // first image; Insert would propose that image.
        EXPECT_EQ(requests_.back().ProposedName, "DriveB");
    }
}

TEST_F(DiskDrivesDialogTest, NewHardDiskAtTheLargestSizeIsStoredForTheNextStart) {
    const QString path = test::HomePath(QStringLiteral("big.hdd"));
    files_ = {path};
    QString sizeText, message;
    RunSheet([&](QDialog& sheet) {
        OnNextModal<CHardDiskSizeDlg>(watchers_.get(), [&](CHardDiskSizeDlg& sizes) {
            // The label counts millions of bytes and cuts the remaining digits: 1392640 bytes show
            // as 1.3, not 1.4.
            EXPECT_EQ(Control<QLabel>(sizes, 1072)->text(), "1.3Mb");
            auto* slider = Control<CSnapSlider>(sizes, 1071);
            // Goes through press, move and release as a drag with the mouse would, since setValue
            // alone gives neither the press nor the release signal.
            slider->setSliderDown(true);
            slider->setValue(1023);
            slider->setSliderDown(false);
            // Read while the dialog is still open, because its controls are gone after accept.
            sizeText = Control<QLabel>(sizes, 1072)->text();
            ExpectMessage(&message);
            sizes.accept();
        });
        ClickControl(sheet, 1010); // New for C:
        EXPECT_EQ(Control<QLineEdit>(sheet, 1014)->text(), path);
        EXPECT_TRUE(Control<QPushButton>(sheet, 1008)->isEnabled());
    });
    EXPECT_EQ(sizeText, "71.2Mb");
    // 1023 cylinders of 69632 bytes each.
    EXPECT_EQ(QFileInfo(path).size(), 71233536);
    EXPECT_TRUE(message.endsWith("FORMAT utility. "));
    EXPECT_EQ(Setting("Disks/DriveC"), path);
    EXPECT_FALSE(Drives().hardDisks[0].handle.IsOpen()); // the running machine had none
}

// Eject clears the field and the stored path at once, but the guest's open disk must not vanish
// under it, so the handle stays open and the message says when the change takes effect.
TEST_F(DiskDrivesDialogTest, EjectOfAHardDiskKeepsTheRunningDiskUntilRestart) {
    const QString disk = test::HomePath(QStringLiteral("c.hdd"));
    ASSERT_NO_FATAL_FAILURE(RunWithHardDisk(disk));
    QString message;
    RunSheet([&](QDialog& sheet) {
        ExpectMessage(&message);
        ClickControl(sheet, 1008);
        EXPECT_EQ(Control<QLineEdit>(sheet, 1014)->text(), "<No Disk>");
        EXPECT_FALSE(Control<QPushButton>(sheet, 1008)->isEnabled());
    });
    EXPECT_EQ(message, "Changes to the hard disk image file will only take effect next time you "
                       "restart the emulation.");
    EXPECT_EQ(Setting("Disks/DriveC"), "");
    EXPECT_TRUE(Drives().hardDisks[0].handle.IsOpen());
}

// New hard disk only makes a file: the running C: stays open as it was,
// with the write protection the Options page gave it, whether the new image
// could be made (a folder that is not there) or not.
TEST_F(DiskDrivesDialogTest, NewHardDiskKeepsTheRunningDiskAndItsWriteProtection) {
    const QString disk = test::HomePath(QStringLiteral("running.hdd"));
    ASSERT_NO_FATAL_FAILURE(RunWithHardDisk(disk));
    // Set on the running drive directly, so that reopening it with default values would show up in
    // the checks below.
    Drives().hardDisks[0].readOnly = true;
    struct Case {
        QString Path;
        bool Created;
    };
    // The failing case has to come first: it expects the stored path still to be the old disk, and
    // the successful case replaces that path.
    for (const Case& c : {Case{test::HomePath(QStringLiteral("no-such-folder/new.hdd")), false},
                          Case{test::HomePath(QStringLiteral("new.hdd")), true}}) {
        SCOPED_TRACE(c.Path.toStdString());
        files_ = {c.Path};
        QString message;
        RunSheet([&](QDialog& sheet) {
            OnNextModal<CHardDiskSizeDlg>(watchers_.get(), [&](CHardDiskSizeDlg& sizes) {
                // One handler serves both outcomes: it answers whichever box appears, and the text
                // tells afterwards whether it was the success message.
                ExpectMessage(&message);
                sizes.accept();
            });
            ClickControl(sheet, 1010); // New for C:
        });
        // QFileInfo gives size 0 for a file that does not exist. 1392640 is the size the dialog
        // offers when its slider is left alone.
        EXPECT_EQ(QFileInfo(c.Path).size(), c.Created ? 1392640 : 0);
        EXPECT_EQ(message.startsWith("Changes to the hard disk image file"), c.Created)
            << message.toStdString();
        EXPECT_EQ(Setting("Disks/DriveC"), c.Created ? c.Path : disk);
        const DiskDrive& running = Drives().hardDisks[0];
        EXPECT_TRUE(running.handle.IsOpen());
        EXPECT_EQ(running.path, disk.toStdString());
        EXPECT_TRUE(running.readOnly);
    }
}

// Starts each test with the host's floppy drive already inserted in A:, by choosing the device's
// own path in the Insert dialog.
class HostFloppyTest : public DiskDrivesDialogTest {
  protected:
    void SetUp() override {
        // Goes first, because the settings below are written through the running program.
        DiskDrivesDialogTest::SetUp();
        // The host's floppy drive, standing in as a regular file.
        device_ = test::HomePath(QStringLiteral("fd0"));
        // QFile::copy refuses to replace an existing file, so an earlier copy has to go.
        QFile::remove(device_);
        ASSERT_TRUE(QFile::copy(image_, device_));
        // The copy takes over the permissions of the image, which may not allow writing.
        QFile::setPermissions(device_, QFile::ReadOwner | QFile::WriteOwner);
        // Tells the program which host path is drive A:. Choosing exactly this path below binds
        // the drive instead of opening an image file.
        WriteSetting(app_->Pc().Settings(), settings::HOST_FLOPPY_A, device_.toStdString());
        // A known value, so that a test can tell that inserting the host drive did not replace it
        // with the device's folder.
        WriteSetting(app_->Pc().Settings(), settings::CURRENT_DIR, "\\");
        files_ = {device_};
        RunSheet([&](QDialog& sheet) {
            ClickControl(sheet, 1001); // Insert for A:
            EXPECT_EQ(Control<QLineEdit>(sheet, 1000)->text(), "<Physical Drive A:>");
            EXPECT_TRUE(Control<QPushButton>(sheet, 1016)->isEnabled());
        });
        ASSERT_TRUE(Drives().floppies[0].hostDrive);
    }
    QString device_;
};

TEST_F(HostFloppyTest, InsertOnTheHostDriveBindsItAndLeavesCurrentDir) {
    // What is stored is the Windows device name \\.\A:, not the host path that was chosen.
    EXPECT_EQ(Setting("Disks/DriveA"), "\\\\.\\A:");
    EXPECT_EQ(Setting("Disks/CurrentDir"), "\\");
}

// Two dumps in two sheets: the first runs to its end and must equal the device byte for byte, the
// second is stopped partway and must leave no file behind.
TEST_F(HostFloppyTest, DumpCopiesTheDiskAndACancelDeletesThePartialFile) {
    const QString copy = test::HomePath(QStringLiteral("dump.dsk"));
    files_ = {copy};
    RunSheet([&](QDialog& sheet) { ClickControl(sheet, 1016); });
    EXPECT_EQ(FileBytes(copy), FileBytes(device_));

    const QString cancelled = test::HomePath(QStringLiteral("cancelled.dsk"));
    files_ = {cancelled};
    QString message;
    RunSheet([&](QDialog& sheet) {
        // Set up before the click, because the whole dump runs inside it.
        PressCancelOnProgress(&message);
        ClickControl(sheet, 1016);
    });
    EXPECT_EQ(message, "Disk Dump cancelled!");
    EXPECT_FALSE(QFile::exists(cancelled));
}

// Walks the chain path dialog, question, No, path dialog again, question, Yes. Each handler
// registers the one for the next window before it closes its own, so no window opens without an
// answer waiting.
TEST_F(DiskDrivesDialogTest, TransferCopiesTheImageToTheHandheldAndAsksBeforeReplacing) {
    test::HandheldFolder handheld;
    test::WriteText(handheld.RegistryFile(),
                    "[HKEY_CURRENT_USER\\Software\\VemloCE\\Vemlo-CE\\Disks]\n"
                    "CurrentDir=\"\\Disks\"\n");
    fs::create_directories(handheld.Storage() / "Disks");
    const fs::path target = handheld.Storage() / "Disks" / "freedos.img";
    // The file already there is what brings up the question; its short content also shows whether
    // the transfer really replaced it.
    test::WriteText(target, "old");
    QStringList targets;
    QString question;
    OnNextModal<CTransferDlg>(watchers_.get(), [&](CTransferDlg& first) {
        targets << Control<QLineEdit>(first, 1000)->text();
        OnNextModal<QMessageBox>(watchers_.get(), [&](QMessageBox& box) {
            question = box.text();
            // No: back to the path dialog, and this time Yes.
            OnNextModal<CTransferDlg>(watchers_.get(), [&](CTransferDlg& second) {
                // Counts the second visit to the path dialog. Had No ended the transfer, only one
                // target would have been noted.
                targets << Control<QLineEdit>(second, 1000)->text();
                ExpectMessage(nullptr, QMessageBox::Yes);
                second.accept();
            });
            box.button(QMessageBox::No)->click();
        });
        first.accept();
    });
    RunSheet([&](QDialog& sheet) { ClickControl(sheet, 1017); });
    ASSERT_EQ(targets.size(), 2);
    // The proposal joins the CurrentDir from the handheld's registry with the file name of the
    // image in A:.
    EXPECT_EQ(targets[0], "\\Disks\\freedos.img");
    EXPECT_EQ(question, "\\Disks\\freedos.img already exists.\nDo you want to replace it?");
    EXPECT_EQ(test::ReadText(target).value_or(""), FileBytes(image_).toStdString());
}

TEST_F(DiskDrivesDialogTest, TransferWithoutAConnectionSaysSoInsteadOfComplete) {
    ::unsetenv("VEMLO_HANDHELD");
    QString message;
    // Only a message box is answered here; no handler waits for the path dialog.
    ExpectMessage(&message);
    RunSheet([&](QDialog& sheet) { ClickControl(sheet, 1017); });
    EXPECT_EQ(message, "Could not establish communication with the CE device!");
}

// No file waits at the target, so the question about replacing is not expected and the progress
// window follows the path dialog directly.
TEST_F(DiskDrivesDialogTest, CancelledTransferDeletesThePartialTarget) {
    test::HandheldFolder handheld;
    QString message;
    OnNextModal<CTransferDlg>(watchers_.get(), [&](CTransferDlg& dialog) {
        PressCancelOnProgress(&message);
        dialog.accept();
    });
    RunSheet([&](QDialog& sheet) { ClickControl(sheet, 1017); });
    EXPECT_EQ(message, "Disk Transfer cancelled!");
    // This test sets no CurrentDir on the handheld, so the partial file is looked for at the top
    // of its storage.
    EXPECT_FALSE(fs::exists(handheld.Storage() / "freedos.img"));
}

} // namespace
} // namespace vemlo::test
