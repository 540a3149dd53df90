// What a new user meets: without settings the welcome disk boots and says
// what to do; an image named in the settings that cannot be opened is named,
// with the reason, once, and so are other settings it cannot use; images on the command line are
// used for the run; an image dropped on the window goes into A: and the restart boots it.
#include "host/SettingsTable.h"
#include "shell/MainFrameFixture.h"
#include "shell/run/RunDrives.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

namespace vemlo::test {
namespace {

using test::MainFrameTest;

constexpr char WELCOME_TEXT[] = "Welcome to Vemlo-PC";

class FirstStartTest : public MainFrameTest {
  protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        Store().clear(); // a user who never configured anything
        Store().sync();
    }

    static QSettings& Store() {
        static QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE",
                               "Vemlo-PC");
        return store;
    }

    static void SetStored(const QString& key, const QString& value) {
        Store().setValue(key, value);
        Store().sync();
    }

    static QString Stored(const QString& key) {
        Store().sync();
        return Store().value(key).toString();
    }

    std::string DrivePath(uint8_t drive) {
        const DiskDrive* record = FindDrive(app_->Pc().Devices().drives, drive);
        return record->handle.IsOpen() ? record->path : std::string();
    }

    // The text of the next machine message box, answered with button.
    void OnNextMessage(QString* text, QMessageBox::StandardButton button) {
        OnNextModal([text, button](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            for (QAbstractButton* each : box->buttons())
                EXPECT_TRUE(each->icon().isNull()); // plain, as native boxes are
            box->button(button)->click();
        });
    }

    void Drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Where the file manager's drag ends: over the display window.
        QDragEnterEvent enter(QPoint(320, 200), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(display_, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(320, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(display_, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    static QString MakeFile(const QString& name, qint64 size) {
        QFile file(test::HomePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }
};

TEST_F(FirstStartTest, WithoutSettingsTheWelcomeDiskSaysWhatToDoAndAKeyReadsThemAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();
    EXPECT_TRUE(app_->Pc().ScreenContainsText("VemloPC freedos.img"));
    EXPECT_TRUE(app_->Pc().ScreenContainsText("~/.config/VemloCE/Vemlo-PC.conf"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // nothing was wrong
    EXPECT_TRUE(QFileInfo(QString::fromStdString(settings::PerUserDataDirectory())).isDir());

    // The user names an image in the settings file, then presses a key.
    SetStored("Disks/DriveA", image_);
    ASSERT_TRUE(app_->Pc().ScreenContainsText("Press any key to restart"));
    QTest::keyClick(display_, Qt::Key_Space);
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
    EXPECT_EQ(EmulationThreads(), 1);
}

// The Insert dialog beside the welcome disk proposes the drive's default
// name in the user's own folder and lists the usual image extensions; the
// welcome image itself, chosen all the same, is never stored (it goes with
// the program, so the next start would miss it).
TEST_F(FirstStartTest, InsertBesideTheWelcomeDiskNeverProposesOrStoresTheWelcomeImage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();
    const QString welcome = app_->Drives().WelcomeImage();
    ASSERT_EQ(DrivePath(0), welcome.toStdString());
    QString shown, directory, proposed;
    QStringList filters;
    OnNextModal([&](QDialog& sheet) {
        shown = test::Control<QLineEdit>(sheet, 1000)->text();
        test::OnNextModal<QFileDialog>(watchers_.get(), [&](QFileDialog& files) {
            directory = files.directory().absolutePath();
            proposed = files.selectedFiles().value(0);
            filters = files.nameFilters();
            // The user types the welcome image's path and presses Return.
            files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(welcome);
            static_cast<QDialog&>(files).accept();
        });
        test::ClickControl(sheet, 1001); // Insert for A:
        test::ClickControl(sheet, 1);
    });
    frame_->CommandAction(ID_FILE_DISK_DRIVES)->trigger();
    EXPECT_EQ(shown.toStdString(), "<Welcome Disk>");
    const QString users = QString::fromStdString(settings::PerUserDataDirectory());
    EXPECT_EQ(directory.toStdString(), QDir(users).absolutePath().toStdString());
    EXPECT_EQ(proposed.toStdString(), QDir(users).absoluteFilePath("DriveA.dsk").toStdString());
    ASSERT_FALSE(filters.isEmpty());
    for (const char* pattern : {"*.dsk", "*.DSK", "*.img", "*.IMG", "*.ima"})
        EXPECT_TRUE(filters.front().contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(Stored("Disks/DriveA"), "");
    EXPECT_EQ(Stored("Disks/CurrentDir"), "");
    EXPECT_EQ(DrivePath(0), welcome.toStdString()); // the guest keeps its disk
}

TEST_F(FirstStartTest, ImageInTheSettingsThatCannotOpenIsNamedOnceWithTheReason) {
    const QString missing = test::HomePath("images/no-such-image.img");
    const QString odd = MakeFile("odd.img", 100); // less than a sector
    SetStored("Disks/DriveA", missing);
    SetStored("Disks/DriveB", odd);
    QString text;
    OnNextMessage(&text, QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_EQ(text.toStdString(),
              QStringLiteral("Cannot open disk image: %1 (path not found)\n"
                             "Cannot open disk image: %2 (100 bytes is not the size of a "
                             "floppy disk image)")
                  .arg(missing, odd)
                  .toStdString());
    // Nothing else to boot: the welcome disk.
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();
    EXPECT_TRUE(frame_->isEnabled());

    // Said once: a restart does not repeat it.
    frame_->CommandAction(ID_FILE_RESTART)->trigger();
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FirstStartTest, SettingsThatCannotBeUsedAreNamedOnceInAMessageBox) {
    const QString directory = test::HomePath("");
    Store().setValue("Communications/COM1", 1);
    Store().setValue("Communications/Device1", directory);
    Store().setValue("Hardware/BaseMemorySize", 1000);
    Store().sync();
    QString text;
    OnNextMessage(&text, QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_EQ(text.toStdString(),
              QStringLiteral("Settings that cannot be used as they are:\n"
                             "Hardware/BaseMemorySize = 1000 is out of range; 736 is used\n"
                             "COM1: cannot open %1 (Communications/Device1): Is a directory; "
                             "the port stays unconnected")
                  .arg(directory)
                  .toStdString());
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();

    // Said once: a restart does not repeat it.
    frame_->CommandAction(ID_FILE_RESTART)->trigger();
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (const char* key :
         {"Communications/COM1", "Communications/Device1", "Hardware/BaseMemorySize"})
        Store().remove(key);
}

TEST_F(FirstStartTest, CommandLineImageBootsForThisRunOnly) {
    SetStored("Disks/DriveA", test::HomePath("stored-but-missing.img"));
    ASSERT_NO_FATAL_FAILURE(Start(TestInstanceKey(), {image_}));
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the stored drive is not opened
    // Its restarts boot it too; the stored drive stays as it was.
    frame_->CommandAction(ID_FILE_RESTART)->trigger();
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
    EXPECT_EQ(DrivePath(0x00), image_.toStdString());
    EXPECT_EQ(Stored("Disks/DriveA"), test::HomePath("stored-but-missing.img"));
}

// Which drive each image of the command line goes to, by its size.
struct ImagesCase {
    const char* Name;
    std::vector<qint64> Sizes;
    std::array<int, 4> DriveOf; // index into Sizes for A:, B:, C:, D:; -1 empty
    int LeftOver;               // images that found no drive
};

void PrintTo(const ImagesCase& c, std::ostream* out) {
    *out << c.Name;
}

constexpr qint64 FLOPPY = 1474560, BIG_FLOPPY = 2949120, DISK = 10 * 1024 * 1024;

class CommandLineImagesTest : public FirstStartTest,
                              public ::testing::WithParamInterface<ImagesCase> {};

INSTANTIATE_TEST_SUITE_P(
    BySize, CommandLineImagesTest,
    ::testing::Values(ImagesCase{"OneFloppy", {FLOPPY}, {0, -1, -1, -1}, 0},
                      ImagesCase{"HardDiskGoesToC", {DISK}, {-1, -1, 0, -1}, 0},
                      ImagesCase{"LargestFloppyIsAFloppy", {BIG_FLOPPY, DISK}, {0, -1, 1, -1}, 0},
                      ImagesCase{"TwoOfEach", {DISK, FLOPPY, DISK, FLOPPY}, {1, 3, 0, 2}, 0},
                      ImagesCase{
                          "ThirdFloppyFindsNoDrive", {FLOPPY, FLOPPY, FLOPPY}, {0, 1, -1, -1}, 1}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_P(CommandLineImagesTest, GoToTheirDrives) {
    const ImagesCase& c = GetParam();
    QStringList images;
    for (size_t i = 0; i < c.Sizes.size(); ++i)
        images << MakeFile(QStringLiteral("image%1.img").arg(i), c.Sizes[i]);
    QString text;
    if (c.LeftOver) OnNextMessage(&text, QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(Start(TestInstanceKey(), images));
    const uint8_t drives[4] = {0x00, 0x01, 0x80, 0x81};
    for (size_t d = 0; d < 4; ++d) {
        const std::string expected = c.DriveOf[d] < 0 ? "" : images[c.DriveOf[d]].toStdString();
        EXPECT_EQ(DrivePath(drives[d]), expected) << "drive " << int(drives[d]);
    }
    if (c.LeftOver) {
        ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
        EXPECT_EQ(text, "No drive is left for the disk image " + images.back());
    }
}

TEST_F(FirstStartTest, DroppedImageGoesIntoAAndTheRestartBootsIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForText(WELCOME_TEXT, 10000)) << ScreenDump();
    const std::string welcome = DrivePath(0x00);

    // Not a disk image: said so, and A: keeps its disk.
    const QString notes = MakeFile("notes.txt", 100);
    QString text;
    OnNextMessage(&text, QMessageBox::Ok);
    Drop(notes);
    ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_EQ(text, QStringLiteral("Cannot open disk image: %1 (100 bytes is not the size of a "
                                   "floppy disk image)")
                        .arg(notes));
    EXPECT_EQ(DrivePath(0x00), welcome);
    EXPECT_TRUE(Stored("Disks/DriveA").isEmpty());

    text.clear();
    OnNextMessage(&text, QMessageBox::Yes);
    Drop(image_);
    ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_TRUE(text.startsWith("The disk image is in drive A: now.")) << text.toStdString();
    EXPECT_EQ(Stored("Disks/DriveA"), image_);
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
    EXPECT_EQ(EmulationThreads(), 1);
}

// The drop stores A: and replaces the command line's A: for the rest of the run.
TEST_F(FirstStartTest, DroppedImageReplacesTheCommandLineImageOfTheRun) {
    const QString other = test::HomePath("other.img");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEMLO_GUEST_IMAGES "/freedos-boot-720K.img"), other));
    ASSERT_NO_FATAL_FAILURE(Start(TestInstanceKey(), {image_}));
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
    QString text;
    OnNextMessage(&text, QMessageBox::Yes);
    Drop(other);
    ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
    ASSERT_TRUE(WaitForText(test::PROMPT)) << ScreenDump();
    EXPECT_EQ(DrivePath(0x00), other.toStdString()); // after the restart
    EXPECT_EQ(Stored("Disks/DriveA"), other);
}

TEST_F(FirstStartTest, DroppedHardDiskIsBoundToCForTheNextRestart) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString disk = MakeFile("disk.img", DISK);
    QString text;
    OnNextMessage(&text, QMessageBox::No);
    Drop(disk);
    ASSERT_TRUE(test::WaitFor([&] { return !text.isEmpty(); }, 5000));
    EXPECT_TRUE(text.startsWith("Changes to the hard disk image file will only take effect"));
    EXPECT_EQ(Stored("Disks/DriveC"), disk);
    EXPECT_EQ(DrivePath(0x80), ""); // until the restart
    frame_->CommandAction(ID_FILE_RESTART)->trigger();
    EXPECT_EQ(DrivePath(0x80), disk.toStdString());
}

} // namespace
} // namespace vemlo::test
