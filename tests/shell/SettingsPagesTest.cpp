// The settings sheets on the running program: each page's controls found by
// identifier, what confirming stores and applies, what Cancel leaves alone.
#include "host/SettingsTable.h"
#include "machine/MachineLifecycle.h"
#include "qt/QtSettingsBackend.h"
#include "shell/ShellTestSupport.h"
#include "shell/app/CEmulatorApp.h"
#include "shell/dialogs/CSnapSlider.h"
#include "shell/frame/CMainFrame.h"
#include "shell/pages/CPortsPage.h"
#include "shell/pages/CSoundPage.h"
#include "video/VideoBios.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vemlo::test {
namespace {

using test::Control;
using test::OnNextModal;

// Bounds the wait for the A:\> prompt in SetUp. A guest that takes longer fails the fixture, and
// the test body does not run.
constexpr int BOOT_TIMEOUT_MS = 30000;

// Gives each test a program of its own, booted to the DOS prompt on a settings store that holds
// only what SetUp put there. A derived fixture fills extraSettings_ first and then calls this
// SetUp, because the program starts inside it.
class SettingsPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString image = test::CopyFreeDosImage();
        ASSERT_FALSE(image.isEmpty());
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
        // Values left by an earlier test or run would otherwise show through. The tests count on
        // defaults such as 736Kb of base memory, volume 100 and no stored boot order.
        store.clear();
        store.setValue("Disks/DriveA", image);
        // Written after the clear, which would wipe them, and before the program starts with them.
        for (const auto& [key, value] : extraSettings_)
            store.setValue(key, value);
        // Puts the values into the store before the program reads it through its own backend.
        store.sync();
        // The process id makes the name differ between test processes that run at the same time.
        app_ = std::make_unique<CEmulatorApp>(std::make_unique<QtSettingsBackend>(),
                                              QStringLiteral("VemloPC-pages-%1").arg(getpid()));
        ASSERT_TRUE(app_->Start({QStringLiteral("VemloPC")}));
        ASSERT_TRUE(
            test::WaitFor([&] { return app_->Pc().ScreenContainsText("A:\\>"); }, BOOT_TIMEOUT_MS));
    }

    // The owner of the modal handlers goes first, so that none of them is still waiting while the
    // program shuts down.
    void TearDown() override {
        watchers_.reset();
        app_.reset();
    }

    // Opens the sheet of a menu command and runs handle on it.
    void RunCommand(uint32_t command, std::function<void(QDialog&)> handle) {
        // Tells whether a sheet appeared at all. Without it a command that opens nothing would
        // skip every check in handle and the test would pass.
        bool handled = false;
        OnNextModal<QDialog>(watchers_.get(), [&](QDialog& sheet) {
            handle(sheet);
            handled = true;
        });
        // The handler has to be armed before this call, because the sheet runs its modal loop
        // inside trigger(). The call comes back once handle has closed the sheet, so each handle
        // ends by confirming, cancelling or rejecting it. That is also why the handlers may
        // capture locals by reference.
        app_->MainFrame()->CommandAction(command)->trigger();
        EXPECT_TRUE(handled);
    }

    // Reads through the running program's settings, which can differ from the raw QSettings value:
    // a stored base memory of 32 reads as 736 here.
    SettingsStore& Settings() { return app_->Pc().Settings(); }

    // Key and value pairs for the store, added by derived fixtures before they call
    // SettingsPagesTest::SetUp.
    std::vector<std::pair<QString, QVariant>> extraSettings_;
    // Passed as owner with each modal handler and destroyed at the start of TearDown.
    std::unique_ptr<QObject> watchers_ = std::make_unique<QObject>();
    std::unique_ptr<CEmulatorApp> app_;
};

// A user dragging a slider and letting it go.
void Drag(CSnapSlider* slider, int position) {
    // A fatal assertion leaves only Drag, before the null pointer is used; the calling handler
    // carries on.
    ASSERT_NE(slider, nullptr);
    // Setting the slider down and up around the change gives the press and release signals of a
    // mouse drag. A bare setValue gives only the value change.
    slider->setSliderDown(true);
    slider->setValue(position);
    slider->setSliderDown(false);
}

TEST_F(SettingsPagesTest, DisplayRefreshSliderEndsStoreTheirIntervalsAndSnapBelow) {
    struct Case {
        int Position;
        int Stored;
    };
    // The slider runs against the stored interval, which is 500 minus the snapped position.
    // Position 500 stores 0 and position 0 stores 500; 177 snaps down to 150 and stores 350.
    for (const Case c : {Case{500, 0}, Case{0, 500}, Case{177, 350}}) {
        RunCommand(ID_SETTINGS_DISPLAY, [&](QDialog& sheet) {
            EXPECT_EQ(sheet.windowTitle(), "Display Configuration");
            auto* refresh = Control<CSnapSlider>(sheet, 1057);
            Drag(refresh, c.Position);
            EXPECT_EQ(refresh->value() % 50, 0);
            // In these sheets control 1 confirms and control 2 cancels.
            test::ClickControl(sheet, 1);
        });
        EXPECT_EQ(ReadSetting(Settings(), settings::DISPLAY_REFRESH_TICKS), c.Stored);
        // The running machine has to take the new interval too, without a restart.
        EXPECT_EQ(int(app_->Pc().GetMachine().Run.RefreshInterval.load()), c.Stored);
    }
}

TEST_F(SettingsPagesTest, DisplayPageAppliesTheScrollHooksAndCancelChangesNothing) {
    RunCommand(ID_SETTINGS_DISPLAY, [&](QDialog& sheet) {
        EXPECT_FALSE(Control<QCheckBox>(sheet, 1061)->isEnabled());
        // TwoBitSurfaceTest finds the same box enabled at surface depth 2.
        EXPECT_FALSE(Control<QCheckBox>(sheet, 1065)->isEnabled()); // 8-bit surface
        Control<QCheckBox>(sheet, 1059)->setChecked(true);
        Drag(Control<CSnapSlider>(sheet, 1058), 1000);
        // The same two changes are made in both visits. Cancelled, they must leave the stored
        // value, the output and the blink time as they were; confirmed below, they must change all
        // three.
        test::ClickControl(sheet, 2);
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::USE_GDI_ACCELERATION), 0);
    EXPECT_FALSE(app_->Pc().VideoState().Output->MovesPixels());
    // 250 is the blink time the program started with. The slider's position 1000, once confirmed,
    // turns it into 0.
    EXPECT_EQ(app_->Pc().VideoState().Render.CursorBlinkTicks, 250u);

    RunCommand(ID_SETTINGS_DISPLAY, [&](QDialog& sheet) {
        Control<QCheckBox>(sheet, 1059)->setChecked(true);
        Drag(Control<CSnapSlider>(sheet, 1058), 1000);
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::USE_GDI_ACCELERATION), 1);
    EXPECT_TRUE(app_->Pc().VideoState().Output->MovesPixels());
    EXPECT_EQ(app_->Pc().VideoState().Render.CursorBlinkTicks, 0u);
    EXPECT_EQ(ReadSetting(Settings(), settings::CURSOR_BLINK_TICKS), 0);
}

TEST_F(SettingsPagesTest, HardwareMemoryIsStoredForTheNextStartAndRefreshAppliesAtOnce) {
    int messages = 0;
    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Hardware Configuration");
        EXPECT_EQ(Control<QLabel>(sheet, 1054)->text(), "736Kb");
        for (int position : {40, 100}) {
            // Armed anew for each drag, so that a second notice would be counted and closed
            // instead of holding up the sheet. Two drags with one notice leave messages at 1.
            OnNextModal<QMessageBox>(watchers_.get(), [&](QMessageBox& box) {
                EXPECT_EQ(box.text(), "Changes to the memory settings will only take effect "
                                      "next time you restart the emulation.");
                ++messages;
                box.accept();
            });
            Drag(Control<CSnapSlider>(sheet, 1053), position);
            // Runs the event loop for a moment, so that a notice arriving after the slider's
            // release still falls into this round.
            QTest::qWait(50);
        }
        // The drag to 100 came to rest on 96, and the label follows the snapped value, not the
        // requested one.
        EXPECT_EQ(Control<CSnapSlider>(sheet, 1053)->value(), 96);
        EXPECT_EQ(Control<QLabel>(sheet, 1054)->text(), "96Kb");
        Drag(Control<CSnapSlider>(sheet, 1053), 32);
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        // The stored time is 100 minus the position: 0 gives 100 ms here, and 95 gives 5 in the
        // next visit.
        Drag(Control<CSnapSlider>(sheet, 1070), 0);
        // Control numbers hold only within their sheet: 1057 is a label here and the refresh
        // slider in the display sheet.
        EXPECT_EQ(Control<QLabel>(sheet, 1057)->text(), "100ms");
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(messages, 1); // shown once while the page exists
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
    // The store keeps the chosen 32, but ReadSetting answers 736 for it. A size such as 544 reads
    // back unchanged, as a later test shows, so the difference arises when 32 is read and not when
    // it is stored.
    EXPECT_EQ(store.value("Hardware/BaseMemorySize").toInt(), 32);
    EXPECT_EQ(ReadSetting(Settings(), settings::BASE_MEMORY_SIZE),
              736);                                                 // as the next start reads it
    EXPECT_EQ(app_->Pc().GetMachine().Memory.BaseMemoryKb(), 736u); // not before
    EXPECT_EQ(ReadSetting(Settings(), settings::HARDWARE_REFRESH_TICKS), 100);
    EXPECT_EQ(app_->Pc().GetMachine().Run.BatchTimeTarget.load(), 100u);

    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        Drag(Control<CSnapSlider>(sheet, 1070), 95);
        auto* speed = sheet.findChild<QComboBox*>("speedLimit");
        EXPECT_EQ(speed->currentText(), "Fast (no limit)");
        // findText gives -1 for a text that is not listed, which would clear the selection; the
        // preset checks below would then fail.
        speed->setCurrentIndex(speed->findText("PC/XT 4.77 MHz"));
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::HARDWARE_REFRESH_TICKS), 5);
    // The preset paces by the 8088's clocks, at once and from the next start.
    EXPECT_EQ(ReadSetting(Settings(), settings::SPEED_PRESET), "xt");
    // The preset is kept in a setting of its own, and the numeric limit stays 0 beside it.
    EXPECT_EQ(ReadSetting(Settings(), settings::SPEED_LIMIT), 0);
    EXPECT_EQ(app_->Pc().GetMachine().Run.SpeedTiming.load(), &TIMING_8088);
    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        auto* speed = sheet.findChild<QComboBox*>("speedLimit");
        EXPECT_EQ(speed->currentText(), "PC/XT 4.77 MHz");
        speed->setCurrentIndex(speed->findText("Fast (no limit)"));
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::SPEED_PRESET), "fast");
    // Running without a limit means a null timing pointer, so going back to Fast has to clear the
    // pointer as well as change the stored name.
    EXPECT_EQ(app_->Pc().GetMachine().Run.SpeedTiming.load(), nullptr);
}

// The Sound page: what it shows comes from the settings; OK stores the volume
// and the mute and hands them to the audio output at once; Cancel does neither.
TEST_F(SettingsPagesTest, SoundVolumeAndMuteApplyAtOnce) {
    // Looks the page up by its object name, so the test does not depend on where the tab stands in
    // the sheet.
    auto openSound = [](QDialog& sheet) {
        auto* tabs = sheet.findChild<QTabWidget*>();
        tabs->setCurrentIndex(tabs->indexOf(sheet.findChild<QWidget*>(CSoundPage::PAGE)));
    };
    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        openSound(sheet);
        auto* volume = sheet.findChild<QSlider*>(CSoundPage::VOLUME);
        EXPECT_EQ(volume->value(), 100);
        EXPECT_EQ(sheet.findChild<QLabel*>(CSoundPage::VOLUME_TEXT)->text(), "100%");
        volume->setValue(40);
        EXPECT_EQ(sheet.findChild<QLabel*>(CSoundPage::VOLUME_TEXT)->text(), "40%");
        sheet.findChild<QCheckBox*>(CSoundPage::MUTE)->setChecked(true);
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::SOUND_VOLUME), 40);
    EXPECT_EQ(ReadSetting(Settings(), settings::SOUND_MUTE), 1);
    // Asks the audio output itself, since a stored value alone would not show that the change was
    // applied.
    EXPECT_EQ(app_->Audio().Volume(), 40);
    EXPECT_TRUE(app_->Audio().Muted());

    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        openSound(sheet);
        EXPECT_TRUE(sheet.findChild<QCheckBox*>(CSoundPage::MUTE)->isChecked());
        sheet.findChild<QCheckBox*>(CSoundPage::MUTE)->setChecked(false);
        sheet.findChild<QSlider*>(CSoundPage::VOLUME)->setValue(90);
        // Leaves by reject(), the way Escape does, instead of by the Cancel button. Volume 90 and
        // the cleared mute must both be dropped.
        sheet.reject();
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::SOUND_VOLUME), 40);
    EXPECT_TRUE(app_->Audio().Muted());
}

// Memory sizes wait for the restart; a second visit that changes only the
// speed keeps the size the first one chose.
TEST_F(SettingsPagesTest, HardwarePageKeepsAMemoryChangeThatWaitsForTheRestart) {
    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        // One handler is enough for both sliders, as the page shows its notice only once.
        OnNextModal<QMessageBox>(watchers_.get(), [](QMessageBox& box) { box.accept(); });
        Drag(Control<CSnapSlider>(sheet, 1053), 544);
        Drag(Control<CSnapSlider>(sheet, 1055), 64);
        test::ClickControl(sheet, 1);
    });
    RunCommand(ID_SETTINGS_HARDWARE, [&](QDialog& sheet) {
        // The page has to show the size that waits, not the 736 the machine still runs with.
        // Otherwise confirming a change of speed would write the old size back.
        EXPECT_EQ(Control<QLabel>(sheet, 1054)->text(), "544Kb");
        EXPECT_EQ(Control<QLabel>(sheet, 1056)->text(), "64Kb");
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        auto* speed = sheet.findChild<QComboBox*>("speedLimit");
        speed->setCurrentIndex(speed->findText("PC/XT 4.77 MHz"));
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(ReadSetting(Settings(), settings::BASE_MEMORY_SIZE), 544);
    EXPECT_EQ(ReadSetting(Settings(), settings::UMB_MEMORY_SIZE), 64);
    EXPECT_EQ(app_->Pc().GetMachine().Memory.BaseMemoryKb(), 736u); // until the restart
    EXPECT_EQ(ReadSetting(Settings(), settings::SPEED_PRESET), "xt");
}

TEST_F(SettingsPagesTest, PalletteSheetInModeFourStartsOnLowResWithTheActivePalette) {
    Video& video = app_->Pc().VideoState();
    // As a guest program sets it: the renderer reads the mode between instructions.
    app_->Pc().GetMachine().CallBetweenInstructions([&] { SetVideoMode(video, 4); });
    // Bit 5 of the colour select value tells which of the two palettes is in use. The test reads
    // it instead of assuming one: when set, label 1098 must carry the <Active> mark, otherwise
    // label 1097.
    const bool second = (video.Adapter.ColourSelect & 0x20) != 0;
    RunCommand(ID_SETTINGS_PALLETTE, [&](QDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Pallette");
        auto* tabs = sheet.findChild<QTabWidget*>();
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Low-Res (320x200)");
        EXPECT_EQ(Control<QLabel>(sheet, second ? 1098 : 1097)->text(),
                  second ? "Pallette 2: <Active>" : "Pallette 1: <Active>");
        EXPECT_EQ(Control<QLabel>(sheet, second ? 1097 : 1098)->text(),
                  second ? "Pallette 1:" : "Pallette 2:");
        // Searched within the current page only, so that a control with the same number on another
        // tab cannot be picked.
        auto* green = Control<CSnapSlider>(*tabs->currentWidget(), 1010);
        EXPECT_EQ(green->maximum(), 15); // an 8-bit surface
        green->setValue(9);
        test::ClickControl(sheet, 1);
    });
    // The slider belongs to palette entry 2. Its value must arrive both in the map the renderer
    // uses and in the store.
    EXPECT_EQ(video.Palette.Map[2], 9);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
    EXPECT_EQ(store.value("Pallette_8/2").toInt(), 9);
}

// Runs the program with a surface depth of 2, where the sheets offer other options and ranges than
// at the 8-bit depth of the tests above.
class TwoBitSurfaceTest : public SettingsPagesTest {
  protected:
    void SetUp() override {
        // Set before the base SetUp, because the depth has to be in the store when the program
        // starts.
        extraSettings_ = {{"Display/SurfaceDepth", 2}};
        SettingsPagesTest::SetUp();
    }
};

TEST_F(TwoBitSurfaceTest, PaletteRangesAndLoResOptionsFollowTheSurfaceDepth) {
    RunCommand(ID_SETTINGS_DISPLAY, [&](QDialog& sheet) {
        EXPECT_TRUE(Control<QCheckBox>(sheet, 1065)->isEnabled());
        EXPECT_TRUE(Control<QCheckBox>(sheet, 1066)->isEnabled());
        // Both lo-res boxes checked: write-through wins.
        Control<QCheckBox>(sheet, 1064)->setChecked(true);
        Control<QCheckBox>(sheet, 1065)->setChecked(true);
        test::ClickControl(sheet, 1);
    });
    EXPECT_TRUE(app_->Pc().VideoState().Render.UseDirectLores);
    // Stretching was checked as well and still comes out off, so the two render flags are not both
    // on.
    EXPECT_FALSE(app_->Pc().VideoState().Render.StretchLores);
    RunCommand(ID_SETTINGS_PALLETTE, [&](QDialog& sheet) {
        QWidget* page = sheet.findChild<QTabWidget*>()->currentWidget();
        // Two bits give the levels 0 to 3. On the 8-bit surface the palette slider checked above
        // ends at 15.
        EXPECT_EQ(Control<CSnapSlider>(*page, 1023)->maximum(), 3);
        test::ClickControl(sheet, 2);
    });
}

// Starts the program with a hard disk image in drive D and none in C, so that the two hard disk
// drives can be told apart.
class DriveOptionsTest : public SettingsPagesTest {
  protected:
    void SetUp() override {
        hardDisk_ = test::HomePath(QStringLiteral("d.hdd"));
        QFile file(hardDisk_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 20 * 69632 makes 1392640 bytes. The file gets its full size before the program starts
        // with it in the drive.
        file.resize(20 * 69632);
        file.close();
        extraSettings_ = {{"Disks/DriveD", hardDisk_}};
        SettingsPagesTest::SetUp();
    }
    QString hardDisk_;
};

TEST_F(DriveOptionsTest, WriteProtectFollowsEachDriveAndBootSettingsStoreOnlyChanges) {
    RunCommand(ID_FILE_DISK_DRIVES, [&](QDialog& sheet) {
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        EXPECT_TRUE(Control<QCheckBox>(sheet, 1121)->isEnabled());  // A: FreeDOS
        EXPECT_FALSE(Control<QCheckBox>(sheet, 1122)->isEnabled()); // B: empty
        EXPECT_FALSE(Control<QCheckBox>(sheet, 1123)->isEnabled()); // C: empty
        EXPECT_TRUE(Control<QCheckBox>(sheet, 1124)->isEnabled());  // D: its own image
        Control<QCheckBox>(sheet, 1124)->setChecked(true);
        // Only looked at and left alone, so confirming must not write the boot order to the store.
        EXPECT_EQ(Control<QComboBox>(sheet, 1073)->currentIndex(), 0);
        test::ClickControl(sheet, 1);
    });
    // Hard disks count from 0 at C:, so D: is index 1.
    EXPECT_TRUE(app_->Pc().Devices().drives.hardDisks[1].readOnly);
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "VemloCE", "Vemlo-PC");
    EXPECT_FALSE(store.contains("Disks/BootOrder")); // unchanged: not stored
    RunCommand(ID_FILE_DISK_DRIVES, [&](QDialog& sheet) {
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        EXPECT_TRUE(Control<QCheckBox>(sheet, 1124)->isChecked());
        Control<QComboBox>(sheet, 1073)->setCurrentIndex(1);
        test::ClickControl(sheet, 1);
    });
    // Picks up what the program has written to the store since this object was opened.
    store.sync();
    EXPECT_EQ(store.value("Disks/BootOrder").toInt(), 1);
}

// Two pseudo-terminals stand in for host COM1 and COM2.
class PortsPageTest : public SettingsPagesTest {
  protected:
    void SetUp() override {
        for (size_t n = 0; n < masters_.size(); ++n) {
            // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the
            // test process.
            masters_[n] = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(masters_[n], 0);
            // The slave side can be opened only after grantpt and unlockpt, so both come before
            // the program starts and connects to it.
            ASSERT_EQ(grantpt(masters_[n]), 0);
            ASSERT_EQ(unlockpt(masters_[n]), 0);
            // Master 0 becomes Device1, so host port numbers run one ahead of the array index.
            // ptsname may reuse its buffer on the next call, so the path is copied at once.
            extraSettings_.push_back({QStringLiteral("Communications/Device%1").arg(n + 1),
                                      QString::fromLocal8Bit(ptsname(masters_[n]))});
        }
        SettingsPagesTest::SetUp();
    }
    void TearDown() override {
        // The program goes first and lets go of the slave sides; the masters are closed after it.
        // A master that was never opened is still -1 and is skipped.
        SettingsPagesTest::TearDown();
        for (int fd : masters_)
            if (fd >= 0) close(fd);
    }
    // Bytes written to pseudo-terminal n arrive at guest port g.
    bool ReachesTheGuest(size_t n, int g) {
        if (write(masters_[n], "x", 1) != 1) return false;
        return test::WaitFor(
            [&] {
                // The machine thread changes the port state, so the count is read under the
                // machine's lock. The lock is taken anew for each poll, which lets the machine run
                // in between and receive the byte.
                MachineLockGuard lock(app_->Pc().GetMachine().Lock);
                return app_->Pc().Serial().Port(g).rxCount > 0;
            },
            5000);
    }

    std::array<int, 2> masters_{-1, -1};
};

TEST_F(PortsPageTest, ListsTheHostPortsAndOneHostPortServesOneGuestPort) {
    RunCommand(ID_SETTINGS_COMMUNICATION, [&](QDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Communication Configuration");
        for (int id : {1077, 1078}) {
            auto* list = Control<QComboBox>(sheet, id);
            // The list holds <None>, the two host ports set up by the fixture, and "Other device"
            // at the end.
            ASSERT_EQ(list->count(), 4);
            EXPECT_EQ(list->itemText(0), "<None>");
            EXPECT_EQ(list->currentIndex(), 0); // nothing connected yet
            EXPECT_EQ(list->itemText(1), "COM1: Serial device on COM1:");
            EXPECT_EQ(list->itemText(3), "Other device");
        }
        Control<QComboBox>(sheet, 1077)->setCurrentIndex(1);
        Control<QComboBox>(sheet, 1078)->setCurrentIndex(1); // the same host port
        test::ClickControl(sheet, 1);
    });
    SerialPorts& serial = app_->Pc().Serial();
    // Guest ports count from 0 and host ports from 1, with 0 for none. Both lists asked for host
    // port 1: the first guest port gets it and the second ends up with nothing, in the running
    // machine and in the settings alike.
    EXPECT_EQ(serial.HostComNumber(0), 1);
    EXPECT_EQ(serial.HostComNumber(1), 0);
    EXPECT_EQ(ReadSetting(Settings(), settings::COM_PORT[0]), 1);
    EXPECT_EQ(ReadSetting(Settings(), settings::COM_PORT[1]), 0);
    RunCommand(ID_SETTINGS_COMMUNICATION, [&](QDialog& sheet) {
        EXPECT_EQ(Control<QComboBox>(sheet, 1077)->currentData().toInt(), 1);
        Control<QComboBox>(sheet, 1078)->setCurrentIndex(2);
        test::ClickControl(sheet, 1);
    });
    EXPECT_EQ(serial.HostComNumber(1), 2);
}

// Each guest port shows the device of its host port. Swapping the host
// ports of COM1 and COM2 connects both (a host port is opened for one guest
// port at a time, so both let go first); "Other device" connects a device
// path typed by the user, which is a host port of its own from then on.
TEST_F(PortsPageTest, HostPortsSwapBetweenTheGuestPortsAndADevicePathCanBeChosen) {
    // Selects by the host port number kept with each entry, not by its place in the list.
    auto choose = [](QDialog& sheet, int id, int hostPort) {
        auto* list = Control<QComboBox>(sheet, id);
        list->setCurrentIndex(list->findData(hostPort));
    };
    auto device = [](QDialog& sheet, size_t g) {
        return sheet.findChild<QLineEdit*>(CPortsPage::DEVICE_FIELDS[g]);
    };
    RunCommand(ID_SETTINGS_COMMUNICATION, [&](QDialog& sheet) {
        EXPECT_FALSE(device(sheet, 0)->isEnabled()); // <None>
        choose(sheet, 1077, 1);
        choose(sheet, 1078, 2);
        // The path follows the selection at once, before the sheet is confirmed.
        EXPECT_EQ(device(sheet, 0)->text(), QString::fromLocal8Bit(ptsname(masters_[0])));
        EXPECT_TRUE(device(sheet, 0)->isReadOnly());
        test::ClickControl(sheet, 1);
    });
    SerialPorts& serial = app_->Pc().Serial();
    ASSERT_EQ(serial.HostComNumber(0), 1);
    ASSERT_EQ(serial.HostComNumber(1), 2);

    bool warned = false;
    // Notes a message box if the swap brings one up, and closes it so that the test can go on to
    // fail on warned.
    OnNextModal<QMessageBox>(watchers_.get(), [&](QMessageBox& box) {
        warned = true;
        box.accept();
    });
    RunCommand(ID_SETTINGS_COMMUNICATION, [&](QDialog& sheet) {
        choose(sheet, 1077, 2);
        // Between these two lines both lists name host port 2; only the final pair counts when the
        // sheet is confirmed.
        choose(sheet, 1078, 1);
        EXPECT_EQ(device(sheet, 1)->text(), QString::fromLocal8Bit(ptsname(masters_[0])));
        test::ClickControl(sheet, 1);
    });
    QTest::qWait(50);
    EXPECT_FALSE(warned);
    EXPECT_EQ(serial.HostComNumber(0), 2);
    EXPECT_EQ(serial.HostComNumber(1), 1);
    // Master 1 stands behind host port 2, which now serves guest port 0. A byte that arrives
    // proves the swapped line is really open, beyond the numbers being right.
    EXPECT_TRUE(ReachesTheGuest(1, 0));
    EXPECT_EQ(ReadSetting(Settings(), settings::COM_PORT[0]), 2);
    EXPECT_EQ(ReadSetting(Settings(), settings::COM_PORT[1]), 1);

    // A third pseudo-terminal, by its path.
    const int third = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(third, 0);
    ASSERT_EQ(grantpt(third), 0);
    ASSERT_EQ(unlockpt(third), 0);
    const QString path = QString::fromLocal8Bit(ptsname(third));
    RunCommand(ID_SETTINGS_COMMUNICATION, [&](QDialog& sheet) {
        choose(sheet, 1078, CPortsPage::OTHER_DEVICE);
        // The field is read-only for a listed host port and takes typing only for "Other device".
        EXPECT_FALSE(device(sheet, 1)->isReadOnly());
        device(sheet, 1)->setText(path);
        test::ClickControl(sheet, 1);
    });
    const int number = serial.HostComNumber(1);
    EXPECT_GE(number, 3); // the first number whose default device is not there
    EXPECT_TRUE(serial.Connected(1));
    // The device settings count from 0: host port 3 has its path at index 2.
    EXPECT_EQ(ReadSetting(Settings(), settings::HOST_COM_DEVICE[size_t(number - 1)]),
              path.toStdString());
    RunCommand(ID_SETTINGS_COMMUNICATION, [&](QDialog& sheet) {
        auto* list = Control<QComboBox>(sheet, 1078);
        // The typed path now appears under its own host port number and no longer as "Other
        // device".
        EXPECT_EQ(list->currentData().toInt(), number);
        EXPECT_EQ(list->currentText(),
                  QStringLiteral("COM%1: Serial device on COM%1:").arg(number));
        EXPECT_EQ(device(sheet, 1)->text(), path);
        test::ClickControl(sheet, 2);
    });
    // This descriptor is not in masters_, so TearDown would not close it.
    close(third);
}

} // namespace
} // namespace vemlo::test
