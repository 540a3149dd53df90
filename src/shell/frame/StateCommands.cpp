/*
 * Saves and loads machine states, either to a file picked in a dialog or to a quick slot whose
 * name is derived from the boot image. The public commands settle the path and hand it to the
 * local Save or Load, which call the machine state functions and show their error text in a
 * message box. An empty path ends a command with false; the two quick commands show a message
 * first.
 */
#include "shell/frame/StateCommands.h"

#include "bios/DiskDrive.h"
#include "host/SettingsTable.h"
#include "machine/DriveNumbers.h"
#include "machine/MachineState.h"
#include "pc/AssembledMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vemlo {

namespace {

constexpr char FILTER[] = "Vemlo-PC states (*.state);;All files (*)";
constexpr char QUICK_FOLDER[] = "Quick";

void Show(AssembledMachine& pc, const std::string& text) {
    pc.GetMachine().Ui.ShowMessageBox(text, "Vemlo-PC", MessageIcon::Warning, MessageButtons::Ok);
}

bool Save(AssembledMachine& pc, const QString& path) {
    // The quick slot lies in a subfolder that may not exist before the first quick save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::string error;
    if (SaveMachineState(pc.GetMachine(), path.toStdString(), error)) return true;
    Show(pc, error);
    return false;
}

bool Load(AssembledMachine& pc, const QString& path) {
    Machine& machine = pc.GetMachine();
    // The question is put through a hook that is set for this one load and cleared right after it;
    // Yes alone counts as consent.
    machine.States.Confirm = [&machine](const std::string& question) {
        return machine.Ui.ShowMessageBox(question, "Vemlo-PC", MessageIcon::Question,
                                         MessageButtons::YesNo) == MessageResult::Yes;
    };
    std::string error;
    const bool loaded = LoadMachineState(machine, path.toStdString(), error);
    machine.States.Confirm = nullptr;
    if (!loaded) Show(pc, error);
    return loaded;
}

} // namespace

QString StateFolder() {
    return QDir(QString::fromStdString(settings::PerUserDataDirectory())).filePath("States");
}

QString QuickStatePath(AssembledMachine& pc) {
    // The boot order's first drive with an image names the slot.
    const bool floppyFirst = ReadSetting(pc.Settings(), settings::BOOT_ORDER) == 0;
    // With the floppy first in the order but no floppy image open, the hard disk image names the
    // slot instead.
    for (uint8_t number : {floppyFirst ? FIRST_FLOPPY : FIRST_HARD_DISK,
                           floppyFirst ? FIRST_HARD_DISK : FIRST_FLOPPY}) {
        const DiskDrive* drive = FindDrive(pc.Devices().drives, number);
        if (!drive->handle.IsOpen()) continue;
        const QString path = QString::fromStdString(drive->path);
        // Two images of one name in different folders get slots of their own.
        const QString tag =
            QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
        // All parts go into one arg call, so a percent sign in an image name is not taken for a
        // placeholder. An image dos.img gives Quick/dos.img- followed by eight hex digits and
        // .state.
        return QDir(StateFolder())
            .filePath(QString("%1/%2-%3.state").arg(QUICK_FOLDER, QFileInfo(path).fileName(), tag));
    }
    return {};
}

bool SaveStateAs(AssembledMachine& pc, QWidget* owner) {
    QDir().mkpath(StateFolder());
    QString path = QFileDialog::getSaveFileName(owner, "Save State", StateFolder(), FILTER);
    if (path.isEmpty()) return false;
    // A name typed as game becomes game.state; a name that has an extension stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += ".state";
    return Save(pc, path);
}

bool LoadStateFrom(AssembledMachine& pc, QWidget* owner) {
    const QString path = QFileDialog::getOpenFileName(owner, "Load State", StateFolder(), FILTER);
    return !path.isEmpty() && Load(pc, path);
}

bool QuickSave(AssembledMachine& pc) {
    const QString path = QuickStatePath(pc);
    if (path.isEmpty()) {
        Show(pc, "There is no disk image to keep a quick state for.");
        return false;
    }
    return Save(pc, path);
}

bool QuickLoad(AssembledMachine& pc) {
    const QString path = QuickStatePath(pc);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        Show(pc, "There is no quick state for this disk image yet.");
        return false;
    }
    return Load(pc, path);
}

} // namespace vemlo
