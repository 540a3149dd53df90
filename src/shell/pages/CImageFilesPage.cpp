/*
 * Lets the user eject, insert, create, dump and transfer the disk images of drives A to D. A table
 * gives each drive its number, control numbers and settings entry, and the methods pass around the
 * slot, an index into that table. A click goes to OnButton, which calls the method for the action
 * and then refreshes the row. Floppy changes act on the drives of the running machine and are
 * stored as well; hard disk changes go to the settings only and wait for a restart. Paths are
 * picked in Choose, which asks through the ChooseFile member.
 */
#include "shell/pages/CImageFilesPage.h"

#include "bios/DiskDrive.h"
#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/ControlId.h"
#include "shell/dialogs/CDiskSizeDlgs.h"
#include "shell/disktools/DiskImageTools.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlo {

namespace {

// This is 180 KB, as 180 * 1024 = 184320; NewFloppy adds a note on FORMAT for this size.
constexpr uint64_t SMALLEST_FLOPPY = 184320;

struct DriveSlot {
    uint8_t Drive;
    const char* Letter;
    int Text;
    std::array<int, 5> Buttons; // eject, insert, new, dump (0: none), transfer
    const StringSetting& Setting;
};

// The order matters: slots 0 and 1 must be the floppies, as IsFloppy goes by the index, and each
// pair fills the two places of its group box. The BIOS numbers hard disks from 0x80.
const std::array<DriveSlot, 4> SLOTS = {{
    {0x00, "A", 1000, {1006, 1001, 1002, 1016, 1017}, settings::DRIVE_A},
    {0x01, "B", 1003, {1007, 1004, 1005, 1018, 1019}, settings::DRIVE_B},
    {0x80, "C", 1014, {1008, 1009, 1010, 0, 1020}, settings::DRIVE_C},
    {0x81, "D", 1015, {1011, 1012, 1013, 0, 1022}, settings::DRIVE_D},
}};

// In the order of DriveSlot::Buttons, as one index picks both the text and the control number and
// is then cast to the Action.
constexpr std::array<const char*, 5> BUTTON_TEXTS = {"Eject", "Insert", "New", "Dump", "Transfer"};

// The program's own extension first, then those that raw images commonly
// carry elsewhere; the host's names are case-sensitive.
constexpr std::array<const char*, 5> FLOPPY_EXTENSIONS = {"DSK", "IMG", "IMA", "VFD", "FLP"};
constexpr std::array<const char*, 3> HARD_DISK_EXTENSIONS = {"HDD", "IMG", "HD"};

// Each extension goes in twice, in upper and in lower case: DSK gives *.DSK *.dsk. A mixed form
// such as Dsk is not among the patterns.
template <size_t N>
QString ImageFilter(const char* title, const std::array<const char*, N>& extensions) {
    QStringList patterns;
    for (const char* extension : extensions) {
        const QString upper = QString::fromLatin1(extension);
        patterns << QStringLiteral("*.") + upper << QStringLiteral("*.") + upper.toLower();
    }
    return QStringLiteral("%1 (%2);;All Files (*)")
        .arg(QLatin1String(title), patterns.join(QLatin1Char(' ')));
}

const QString FLOPPY_FILTER = ImageFilter("Disk Images", FLOPPY_EXTENSIONS);
const QString HARD_DISK_FILTER = ImageFilter("Hard Disk Images", HARD_DISK_EXTENSIONS);
const QString HARD_DISK_RESTART_NOTE =
    QStringLiteral("Changes to the hard disk image file will only take effect next time you "
                   "restart the emulation.");

bool IsFloppy(size_t slot) {
    return slot < 2;
}

// The two reserved names stand for the host's own floppy drives and not for files, so they are
// never proposed in the file dialog or used to set the current folder.
bool IsHostDevicePath(std::string_view path) {
    return path == HOST_FLOPPY_A_PATH || path == HOST_FLOPPY_B_PATH;
}

// Paths in the settings' Windows form read as the user typed them, upper-
// cased as DOS shows them; native paths keep their case, which they need.
QString DisplayPath(const std::string& path) {
    if (path.empty()) return QStringLiteral("<No Disk>");
    if (path == HOST_FLOPPY_A_PATH) return QStringLiteral("<Physical Drive A:>");
    if (path == HOST_FLOPPY_B_PATH) return QStringLiteral("<Physical Drive B:>");
    const QString text = QString::fromStdString(path);
    return path.front() == '/' ? text : text.toUpper();
}

// Asks the user for one file. An empty string means that nothing was chosen, which every caller of
// Choose takes as the end of its action.
QString RunFileDialog(QWidget* owner, const FileDialogRequest& request) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(request.Filter);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    dialog.setDirectory(request.Directory);
    dialog.selectFile(request.ProposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

} // namespace

CImageFilesPage::CImageFilesPage(AssembledMachine& pc, QWidget* parent)
    : CPropertyPage(ID_PAGE, parent), ChooseFile(RunFileDialog), pc_(pc),
      drives_(pc.Devices().drives) {
    auto* floppies = new QGroupBox(QStringLiteral("Floppy Drives"), this);
    auto* hardDrives = new QGroupBox(QStringLiteral("Hard Drives"), this);
    std::array<QGridLayout*, 2> grids = {new QGridLayout(floppies), new QGridLayout(hardDrives)};
    for (size_t slot = 0; slot < SLOTS.size(); ++slot) {
        const DriveSlot& s = SLOTS[slot];
        QWidget* box = IsFloppy(slot) ? floppies : hardDrives;
        QGridLayout* grid = grids[IsFloppy(slot) ? 0 : 1];
        const int line = int(slot % 2) * 2;
        DriveRow& row = rows_[slot];
        row.Text = new QLineEdit(box);
        row.Text->setObjectName(ControlId(s.Text));
        row.Text->setReadOnly(true);
        row.Text->setMinimumWidth(300);
        grid->addWidget(new QLabel(QStringLiteral("%1:").arg(QLatin1String(s.Letter)), box), line,
                        0);
        grid->addWidget(row.Text, line, 1, 1, 5);
        for (size_t a = 0; a < row.Buttons.size(); ++a) {
            // C and D have no dump button, so their pointer is not set here and must not be used.
            // The column stays empty, which keeps Transfer in the same column for all four drives.
            if (s.Buttons[a] == 0) continue;
            auto* button = new QPushButton(QString::fromLatin1(BUTTON_TEXTS[a]), box);
            button->setObjectName(ControlId(s.Buttons[a]));
            grid->addWidget(button, line + 1, int(a) + 1);
            // Slot and action are captured by value, as the loop variables are gone by the time of
            // a click.
            connect(button, &QPushButton::clicked, this,
                    [this, slot, a] { OnButton(slot, Action(a)); });
            row.Buttons[a] = button;
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(floppies);
    layout->addWidget(hardDrives);
}

void CImageFilesPage::OnFirstActivation() {
    library_.Load(LibraryDirectory.toStdString());
    for (size_t slot = 0; slot < SLOTS.size(); ++slot)
        Refresh(slot);
}

// Sets the text and buttons of a row from the current state. A floppy row shows what the drive
// holds now, a hard disk row the stored setting, which is the image meant for the next start.
void CImageFilesPage::Refresh(size_t slot) {
    const DiskDrive* drive = FindDrive(drives_, SLOTS[slot].Drive);
    const bool open = drive && drive->handle.IsOpen();
    DriveRow& row = rows_[slot];
    if (IsFloppy(slot)) {
        row.Text->setText(open && IsWelcomeImage(drive->path)
                              ? QStringLiteral("<Welcome Disk>")
                              : DisplayPath(open ? drive->path : std::string()));
        row.Buttons[ACTION_EJECT]->setEnabled(open);
        row.Buttons[ACTION_DUMP]->setEnabled(open && drive->hostDrive);
    } else {
        const std::string stored = ReadSetting(pc_.Settings(), SLOTS[slot].Setting);
        row.Text->setText(DisplayPath(stored));
        row.Buttons[ACTION_EJECT]->setEnabled(!stored.empty());
    }
    // Transfer depends on the disk the machine has open now, not on the text. After C is ejected
    // its row reads as having no disk, yet the button stays enabled while the machine keeps the
    // old image open and the library is loaded.
    row.Buttons[ACTION_TRANSFER]->setEnabled(open && library_.Loaded());
}

void CImageFilesPage::OnButton(size_t slot, Action action) {
    switch (action) {
    case ACTION_EJECT:
        Eject(slot);
        break;
    case ACTION_INSERT:
        IsFloppy(slot) ? InsertFloppy(slot) : InsertHardDisk(slot);
        break;
    case ACTION_NEW:
        IsFloppy(slot) ? NewFloppy(slot) : NewHardDisk(slot);
        break;
    case ACTION_DUMP:
        Dump(slot);
        break;
    case ACTION_TRANSFER:
        Transfer(slot);
        break;
    }
    Refresh(slot);
}

// Without the first test an empty path would count as the welcome image whenever none is set.
bool CImageFilesPage::IsWelcomeImage(const std::string& path) const {
    return !WelcomeImage.isEmpty() && path == WelcomeImage.toStdString();
}

// Asks for an image path, with a proposed name and the stored current folder to start from. For a
// dump or a new image the proposal is just the drive, such as DriveA.
QString CImageFilesPage::Choose(size_t slot, bool save, bool dumpOrNew) {
    const bool floppy = IsFloppy(slot);
    FileDialogRequest request;
    request.Save = save;
    request.DefaultSuffix = floppy ? QStringLiteral("DSK") : QStringLiteral("HDD");
    request.Filter = floppy ? FLOPPY_FILTER : HARD_DISK_FILTER;
    const QString drive = QStringLiteral("Drive%1").arg(QLatin1String(SLOTS[slot].Letter));
    request.ProposedName = drive;
    if (!dumpOrNew) {
        // The image the drive holds (a floppy) or will hold (a hard disk), as
        // a host path the dialog can show; else the drive's default name.
        const DiskDrive* record = FindDrive(drives_, SLOTS[slot].Drive);
        const std::string current =
            floppy ? (record && record->handle.IsOpen() ? record->path : std::string())
                   : ReadSetting(pc_.Settings(), SLOTS[slot].Setting);
        const Result<std::string> native = NativePath(current, PathUse::EXISTING);
        // The current image is proposed only if there is one, it is neither a host drive nor the
        // welcome image, and its path can be translated; otherwise drive A gets DriveA.dsk.
        request.ProposedName =
            !current.empty() && !IsHostDevicePath(current) && !IsWelcomeImage(current) && native
                ? QString::fromStdString(native.value)
                : drive + (floppy ? QStringLiteral(".dsk") : QStringLiteral(".hdd"));
    }
    // A folder that is not there yet (the per-user one on a first start) is made.
    const Result<std::string> directory =
        NativePath(ReadSetting(pc_.Settings(), settings::CURRENT_DIR), PathUse::CREATE);
    if (directory) request.Directory = QString::fromStdString(directory.value);
    return ChooseFile(this, request);
}

Result<std::string> CImageFilesPage::NativePath(const std::string& path, PathUse use) const {
    return drives_.paths ? drives_.paths->ToNative(path, use) : Result<std::string>(path);
}

void CImageFilesPage::StoreDrive(size_t slot, const std::string& path) {
    WriteSetting(pc_.Settings(), SLOTS[slot].Setting, path);
}

void CImageFilesPage::StoreCurrentDir(const std::string& path) {
    if (IsHostDevicePath(path)) return;
    std::string directory = path;
    // Cuts at the last separator of either kind; the lines below then mend the roots.
    // C:\DISKS\A.DSK gives C:\DISKS, C:\A.DSK gives C: and then C:\, and /a.dsk gives an empty
    // string and then a single slash.
    const size_t cut = directory.find_last_of("\\/");
    if (cut != std::string::npos) directory.erase(cut);
    if (directory.empty()) directory = path.substr(0, 1); // the root itself
    // A drive letter and colon alone would mean the current folder of that drive, not its root.
    if (directory.size() == 2 && directory[1] == ':') directory += '\\';
    WriteSetting(pc_.Settings(), settings::CURRENT_DIR, directory);
}

void CImageFilesPage::Inform(const QString& text) {
    QMessageBox::information(this, window()->windowTitle(), text);
}

void CImageFilesPage::Fail(const QString& text, long code) {
    QMessageBox::warning(this, window()->windowTitle(),
                         QStringLiteral("%1 (%2)").arg(text).arg(code));
}

// Opens the chosen image in the running machine and stores its path. If it does not open, the
// setting is emptied instead and the current folder stays as it was.
void CImageFilesPage::InsertFloppy(size_t slot) {
    const QString chosen = Choose(slot, false, false);
    // The welcome disk goes with the program: a setting naming it would be
    // missing at the next start.
    if (chosen.isEmpty() || IsWelcomeImage(chosen.toStdString())) return;
    std::string path = chosen.toStdString();
    if (const std::optional<std::string_view> device = HostFloppyPathFor(pc_.Settings(), path))
        path = std::string(*device);
    const bool opened = OpenDrive(drives_, SLOTS[slot].Drive, path, 0, true);
    StoreDrive(slot, opened ? path : std::string());
    if (opened) StoreCurrentDir(path);
}

// Only probes the file and leaves the drive of the running machine alone. A file that fails the
// probe empties the setting, and the restart note is shown only for one that passes.
void CImageFilesPage::InsertHardDisk(size_t slot) {
    const QString chosen = Choose(slot, false, false);
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    const FileError error = ProbeImageFile(drives_, path);
    if (error != FileError::NONE) {
        Fail(QStringLiteral("Cannot open: %1").arg(chosen), FileErrorNumber(error));
        StoreDrive(slot, {});
        return;
    }
    StoreDrive(slot, path);
    StoreCurrentDir(path);
    Inform(HARD_DISK_RESTART_NOTE);
}

void CImageFilesPage::Eject(size_t slot) {
    StoreDrive(slot, {});
    if (IsFloppy(slot)) {
        CloseDrive(drives_, SLOTS[slot].Drive);
        return;
    }
    // The running machine keeps its hard disk until the restart.
    Inform(HARD_DISK_RESTART_NOTE);
}

// The size is asked for before the path, and cancelling either question leaves the drive and its
// setting as they are.
void CImageFilesPage::NewFloppy(size_t slot) {
    CFloppySizeDlg sizeDialog(this);
    if (sizeDialog.exec() != QDialog::Accepted) return;
    const QString chosen = Choose(slot, true, true);
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    if (!OpenDrive(drives_, SLOTS[slot].Drive, path, sizeDialog.Size(), true)) return;
    StoreDrive(slot, path);
    StoreCurrentDir(path);
    QString text = QStringLiteral(
        "You will need to format this disk image with the FORMAT utility. If you have problems "
        "with FORMAT recognising the disk size, restart the emulation with the disk image loaded "
        "and then run the FORMAT utility.");
    if (sizeDialog.Size() == SMALLEST_FLOPPY)
        // A word joiner after the slash: the line is not to break inside the parameter.
        text += QStringLiteral("\n\nNOTE: As this is a non-standard disk format, you will need to "
                               "use the '/\u2060F:180' parameter with the FORMAT utility.");
    Inform(text);
}

void CImageFilesPage::NewHardDisk(size_t slot) {
    CHardDiskSizeDlg sizeDialog(this);
    if (sizeDialog.exec() != QDialog::Accepted) return;
    const QString chosen = Choose(slot, true, true);
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    // Only created here, through drives of its own: the running machine
    // keeps the disk it has, open as it is (its write protection too), also
    // when the creation fails.
    DiskDrives creation;
    // The temporary drives use the same path translation and message function as the machine's
    // own, so that paths and failure messages are handled alike.
    creation.paths = drives_.paths;
    creation.showMessage = drives_.showMessage;
    if (!OpenDrive(creation, SLOTS[slot].Drive, path, sizeDialog.Size(), true)) return;
    // Closed before the path is stored, as the image was opened only to create it and this drive
    // is not needed after that.
    CloseDrive(creation, SLOTS[slot].Drive);
    StoreDrive(slot, path);
    StoreCurrentDir(path);
    Inform(QStringLiteral("Changes to the hard disk image file will only take effect next time "
                          "you restart the emulation. You will need to partition this disk image "
                          "with the FDISK utility and then format it with the FORMAT utility. "));
}

// Asks for a target file and hands over to DumpDisk. With no open drive it returns before any
// dialog appears.
void CImageFilesPage::Dump(size_t slot) {
    const DiskDrive* record = FindDrive(drives_, SLOTS[slot].Drive);
    if (!record || !record->handle.IsOpen()) return;
    const QString chosen = Choose(slot, true, true);
    if (chosen.isEmpty()) return;
    DumpDisk(this, drives_, SLOTS[slot].Drive, chosen.toStdString());
}

void CImageFilesPage::Transfer(size_t slot) {
    const DiskDrive* record = FindDrive(drives_, SLOTS[slot].Drive);
    // These are the conditions under which Refresh enables the button.
    if (!record || !record->handle.IsOpen() || !library_.Loaded()) return;
    TransferDisk(this, pc_.GetMachine(), drives_, SLOTS[slot].Drive, library_.Entries());
}

} // namespace vemlo
