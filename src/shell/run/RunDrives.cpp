#include "shell/run/RunDrives.h"

#include "bios/FloppyFormats.h"
#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/run/RunSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>

// The resource lives in this static library: its registration is linked in
// only when something names it.
static void InitWelcomeResource() {
    Q_INIT_RESOURCE(welcome);
}

namespace vemlo {

namespace {

constexpr char WELCOME_RESOURCE[] = ":/welcome/welcome.img";

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsFloppySize(uint64_t bytes) {
    return bytes >= SECTOR_SIZE && FloppyFormatForSize(bytes).has_value();
}

// Anything up to the largest floppy counts as one, and so does a missing or
// unreadable file: its error then names A:. Larger images are hard disks.
bool IsFloppyImage(const QString& path) {
    const QFileInfo info(path);
    return !info.isFile() || FloppyFormatForSize(uint64_t(info.size())).has_value();
}

// Why a drive cannot hold the image, in words the user can act on; empty
// when the file looks usable.
QString WhyUnusable(const HostPathMap& paths, bool floppy, const std::string& path) {
    const Result<std::string> native = paths.ToNative(path, PathUse::EXISTING);
    if (!native) return FromStd(std::string(FileErrorText(native.error)));
    Result<HostFile> file = HostFile::Open(native.value, OpenAccess::READ_ONLY);
    if (!file) return FromStd(std::string(FileErrorText(file.error)));
    const Result<uint64_t> size = file.value.Size();
    if (!size) return FromStd(std::string(FileErrorText(size.error)));
    if (floppy && !IsFloppySize(size.value))
        return QStringLiteral("%1 bytes is not the size of a floppy disk image").arg(size.value);
    if (!floppy && size.value < HARD_DISK_CYLINDER_BYTES)
        return QStringLiteral("%1 bytes is less than one cylinder of a hard disk").arg(size.value);
    return {};
}

QString CannotOpen(const std::string& path, const QString& why) {
    return QStringLiteral("Cannot open disk image: %1 (%2)")
        .arg(FromStd(path), why.isEmpty() ? QStringLiteral("it cannot be opened") : why);
}

} // namespace

RunDrives::RunDrives(AssembledMachine& pc, RunSettingsBackend& settings)
    : pc_(pc), settings_(settings) {}

RunDrives::~RunDrives() = default;

void RunDrives::UseImages(const QStringList& images) {
    if (images.isEmpty()) return;
    std::array<QString, 4> paths;
    for (const QString& image : images) {
        const size_t first = IsFloppyImage(image) ? 0 : 2;
        const size_t drive = paths[first].isEmpty() ? first : first + 1;
        if (!paths[drive].isEmpty()) {
            problems_ << QStringLiteral("No drive is left for the disk image %1").arg(image);
            continue;
        }
        // Absolute, so that it is taken as a host path and not a guest one.
        paths[drive] = QFileInfo(image).absoluteFilePath();
    }
    for (size_t i = 0; i < DRIVE_SETTINGS.size(); ++i)
        settings_.SetForRun(DRIVE_SETTINGS[i].setting.section, DRIVE_SETTINGS[i].setting.entry,
                            paths[i].toStdString());
}

void RunDrives::Install() {
    pc_.GetMachine().Components.Disks.push_back(this);
}

bool RunDrives::ConfigureDisks(Machine&) {
    if (!started_) NoteStartProblems();
    started_ = true;
    if (!AnyDriveOpen()) InsertWelcomeDisk();
    return true;
}

void RunDrives::NoteStartProblems() {
    BiosDevices& devices = pc_.Devices();
    for (const DriveSetting& slot : DRIVE_SETTINGS) {
        // The defaults name images that need not exist.
        const std::string_view section = slot.setting.section, entry = slot.setting.entry;
        if (!settings_.IsSetForRun(section, entry) && !settings_.IsStored(section, entry)) continue;
        const std::string path = ReadSetting(pc_.Settings(), slot.setting);
        if (path.empty() || FindDrive(devices.drives, slot.drive)->handle.IsOpen()) continue;
        problems_ << CannotOpen(path, WhyUnusable(devices.paths, !IsHardDisk(slot.drive), path));
    }
}

bool RunDrives::AnyDriveOpen() const {
    const DiskDrives& drives = pc_.Devices().drives;
    for (const DriveSetting& slot : DRIVE_SETTINGS)
        if (FindDrive(drives, slot.drive)->handle.IsOpen()) return true;
    return false;
}

void RunDrives::InsertWelcomeDisk() {
    if (!welcome_) {
        // The disk travels inside the program; the drive needs a file.
        InitWelcomeResource();
        QFile resource(QString::fromLatin1(WELCOME_RESOURCE));
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                     QStringLiteral("/vemlo-welcome-XXXXXX.img"));
        if (!resource.open(QIODevice::ReadOnly) || !file->open()) return;
        const QByteArray bytes = resource.readAll();
        if (file->write(bytes) != bytes.size() || !file->flush()) return;
        file->setPermissions(QFileDevice::ReadOwner);
        welcome_ = std::move(file);
    }
    OpenDrive(pc_.Devices().drives, FIRST_FLOPPY, welcome_->fileName().toStdString(), 0, false);
}

QString RunDrives::WelcomeImage() const {
    return welcome_ ? welcome_->fileName() : QString();
}

QStringList RunDrives::OpenImages() const {
    QStringList images;
    const DiskDrives& drives = pc_.Devices().drives;
    for (const DriveSetting& slot : DRIVE_SETTINGS) {
        const DiskDrive& drive = *FindDrive(drives, slot.drive);
        const QString path = QString::fromStdString(drive.path);
        // Only images by their host names: no host floppy, no name of the
        // Windows form, not the welcome disk.
        if (!drive.handle.IsOpen() || drive.hostDrive || QDir::isRelativePath(path)) continue;
        if (welcome_ && path == welcome_->fileName()) continue;
        images << path;
    }
    return images;
}

bool RunDrives::GoesIntoA(const QString& path) {
    return IsFloppyImage(path);
}

RunDrives::Inserted RunDrives::Insert(const QString& path) {
    BiosDevices& devices = pc_.Devices();
    const std::string image = QFileInfo(path).absoluteFilePath().toStdString();
    const bool floppy = IsFloppyImage(path);
    auto report = [&](const QString& why) {
        pc_.GetMachine().Ui.ShowMessageBox(CannotOpen(image, why).toStdString(), "Vemlo-PC",
                                           MessageIcon::Warning, MessageButtons::Ok);
        return Inserted::NONE;
    };
    const QString why = WhyUnusable(devices.paths, floppy, image);
    if (!why.isEmpty()) return report(why);
    if (!floppy) {
        // The running machine keeps its hard disk until the restart.
        pc_.Settings().WriteString(settings::DRIVE_C.section, settings::DRIVE_C.entry, image);
        return Inserted::HARD_DISK_C;
    }
    const std::string previous = devices.drives.floppies[0].path;
    if (!OpenDrive(devices.drives, FIRST_FLOPPY, image, 0, false)) {
        if (!previous.empty()) OpenDrive(devices.drives, FIRST_FLOPPY, previous, 0, false);
        return report({});
    }
    pc_.Settings().WriteString(settings::DRIVE_A.section, settings::DRIVE_A.entry, image);
    return Inserted::FLOPPY_A;
}

} // namespace vemlo
