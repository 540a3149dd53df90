// Opening and closing the drives: binding a record to an image or a host
// floppy, choosing its geometry and publishing it to the guest's BIOS values.
#include "bios/DiskDrive.h"
#include "bios/FloppyFormats.h"
#include "host/FileKind.h"
#include "host/HostFloppy.h"
#include "host/SettingsTable.h"
#include "host/ShortNames.h"
#include "machine/BiosDataArea.h"

#include <array>
#include <optional>

namespace vemlo {
namespace {

// Binds drive records to image files or host floppies. ConfigureDisks walks the settings table and
// calls OpenDrive, which routes by drive number to OpenFloppy or OpenHardDisk. Both empty the
// record first, get a file from OpenOrCreate, settle size and geometry, and only then move the
// handle into the record, so an open handle is what marks a drive as present. A successful open
// also writes the disk's values into guest memory, if there is any. A failed open leaves the drive
// closed.
constexpr uint32_t ROM_BASE = 0xF0000;

// Speaks only when the caller asked for messages and a callback is set; ConfigureDisks passes
// false, so a bad path in the settings stays silent.
void Report(const DiskDrives& drives, bool reportErrors, std::string_view message,
            std::string_view subject) {
    if (reportErrors && drives.showMessage)
        drives.showMessage(std::string(message) + std::string(subject));
}

// A path that maps to nothing opens nothing.
std::string HostPath(const DiskDrives& drives, std::string_view path, bool create) {
    // Without a path mapper the given path is used as a host path unchanged. A failed mapping
    // comes back as an empty string, which ProbeImageFile tests for.
    if (!drives.paths) return std::string(path);
    const Result<std::string> native =
        drives.paths->ToNative(path, create ? PathUse::CREATE : PathUse::EXISTING);
    return native ? native.value : std::string();
}

bool IsRegularFile(const std::string& hostPath) {
    return KindOf(hostPath) == FileKind::REGULAR;
}

bool Exists(const std::string& hostPath) {
    return KindOf(hostPath) != FileKind::MISSING;
}

// A new image of exactly size bytes, with its space reserved. Creating over a
// device or directory is refused: only files are made into images.
Result<HostFile> CreateImage(const std::string& hostPath, uint64_t size) {
    if (Exists(hostPath) && !IsRegularFile(hostPath)) return FileError::ACCESS_DENIED;
    return HostFile::Create(hostPath, size, true);
}

// Not even one sector, or larger than every format: not a floppy image.
std::optional<FloppyFormat> FloppyImageFormat(uint64_t size) {
    // The size check must come first: the table's first row starts at 0 KB, so a size of 0 would
    // otherwise match it and pass as a disk.
    return size < SECTOR_SIZE ? std::nullopt : FloppyFormatForSize(size);
}

// An image opened for a drive, with the host path it was found at.
struct OpenedImage {
    std::string hostPath;
    HostFile file;
};

// The image opened for reading and writing (or, when it may only be read,
// for reading), or created when create is set and the size is one the drive
// can hold; a failure is reported as the user sees it.
std::optional<OpenedImage> OpenOrCreate(const DiskDrives& drives, std::string_view path,
                                        bool create, uint64_t createSize, bool sizeFits,
                                        bool reportErrors) {
    // sizeFits counts only when creating. For an existing image the callers pass createSize 0,
    // which never fits, and judge the real size after the open. Refusing here, before the path is
    // even mapped, leaves the host untouched.
    if (create && !sizeFits) {
        Report(drives, reportErrors, "Cannot open disk image: ", path);
        return std::nullopt;
    }
    std::string hostPath = HostPath(drives, path, create);
    Result<HostFile> opened = create
                                  ? CreateImage(hostPath, createSize)
                                  : HostFile::Open(hostPath, OpenAccess::READ_WRITE_OR_READ_ONLY);
    if (!opened) {
        Report(drives, reportErrors,
               opened.error == FileError::DISK_FULL ? "Insufficient space for disk image: "
                                                    : "Cannot open disk image: ",
               path);
        return std::nullopt;
    }
    return OpenedImage{std::move(hostPath), std::move(opened.value)};
}

// Returns the record to the closed state with a geometry of zeros. sectorBuffer and the transfers
// counter are not touched here.
void ResetRecord(DiskDrive& record) {
    record.handle.Close();
    record.heads = record.cylinders = record.sectors = 0;
    record.readOnly = record.changed = record.hostDrive = record.hostDriveIsB = false;
    record.path.clear();
    record.size = 0;
}

// d is 0 or 1. sectors is passed beside row because the two can differ: a host disk with 18
// sectors gets the 720 KB row for its BIOS values, and that row says 9.
void WriteFloppyBiosValues(DiskDrives& drives, uint8_t d, const FloppyFormat& row,
                           uint32_t sectors) {
    uint8_t* memory = drives.guestMemory;
    if (!memory) return;
    // Drive 0 uses bit 0 (0x01) and drive 1 uses bit 4 (0x10).
    const uint8_t bit = uint8_t(1u << (4 * d));
    const uint8_t density = ReadBiosByte(memory, BDA_FLOPPY_DENSITY);
    // A high-density disk stores its bit alone, which clears the other drive's; any other disk
    // clears only its own. With 0x01 stored, a high-density disk in drive 1 gives 0x10; with 0x11
    // stored, a low-density disk in drive 1 gives 0x01.
    WriteBiosByte(memory, BDA_FLOPPY_DENSITY, row.highDensity ? bit : uint8_t(density & ~bit));
    WriteBiosByte(memory, BDA_FLOPPY_MEDIA_STATE + d, row.mediaState);
    WriteBiosByte(memory, BDA_FLOPPY_OPERATION_STATE + d, row.operationState);

    // The parameter tables lie back to back in the ROM area, one per floppy drive, so d selects
    // the copy to change.
    uint8_t* table =
        memory + ROM_BASE + drives.disketteTableOffset + DISKETTE_PARAMETER_TABLE_SIZE * d;
    table[4] = uint8_t(sectors);
    if (sectors == 9) {
        table[5] = 0x2A;
        table[7] = 0x50;
    } else if (sectors == 15) {
        table[5] = 0x1B;
        table[7] = 0x54;
    } else if (sectors == 18 || sectors == 36) {
        table[5] = 0x1B;
        table[7] = 0x6C;
    }
}

// Changes bytes 0 to 2 of the drive's table. The cylinder count goes low byte first: 306 (0x132)
// is stored as 0x32, 0x01.
void WriteHardDiskBiosValues(DiskDrives& drives, uint8_t h, const DiskDrive& record) {
    if (!drives.guestMemory) return;
    uint8_t* table = drives.guestMemory + ROM_BASE + drives.fixedDiskTableOffset +
                     FIXED_DISK_PARAMETER_TABLE_SIZE * h;
    table[0] = uint8_t(record.cylinders);
    table[1] = uint8_t(record.cylinders >> 8);
    table[2] = uint8_t(record.heads);
}

bool OpenFloppy(DiskDrives& drives, uint8_t d, std::string_view path, uint64_t createSize,
                bool reportErrors) {
    DiskDrive& record = drives.floppies[d];
    const bool hostDrive = EqualsIgnoringCase(path, HOST_FLOPPY_A_PATH) ||
                           EqualsIgnoringCase(path, HOST_FLOPPY_B_PATH);
    // A plain image path also yields "A:", but the letter is used only for messages about a host
    // device and, guarded by hostDrive, for hostDriveIsB.
    const std::string_view letter =
        EqualsIgnoringCase(path, HOST_FLOPPY_A_PATH) || !hostDrive ? "A:" : "B:";
    // Emptying the record first closes the old handle, so the same image can be opened again, and
    // every failure below leaves the drive empty. path must not be a view of record.path, which is
    // cleared here before path is used.
    ResetRecord(record);
    // A device is never created or cut to size, whatever the caller asked.
    const bool create = createSize != 0 && !hostDrive;

    // A new image must be a disk of some format before anything is created.
    std::optional<OpenedImage> opened = OpenOrCreate(
        drives, path, create, createSize, FloppyImageFormat(createSize).has_value(), reportErrors);
    if (!opened) return false;
    const std::string& hostPath = opened->hostPath;
    HostFile& file = opened->file;
    // Failures after the open end here. The file is still local at that point, so closing it is
    // all the cleanup needed.
    auto fail = [&](std::string_view message, std::string_view subject) {
        file.Close();
        Report(drives, reportErrors, message, subject);
        return false;
    };

    DiskGeometry geometry;
    std::optional<FloppyFormat> row;
    uint64_t size = createSize;
    // A host floppy path may map to a regular file. That is then measured like any other image,
    // although the record keeps hostDrive set and FormatTrack refuses it.
    if (hostDrive && !IsRegularFile(hostPath)) {
        // A host device: the driver knows the disk in it.
        const auto host = QueryHostFloppy(hostPath);
        if (!host) return fail("Cannot access disk in drive ", letter);
        // The row supplies only BIOS values; the geometry comes from the driver. With 2 heads, 80
        // cylinders and 18 sectors the size is 2 * 80 * 18 = 2880 sectors.
        row = FloppyFormatForGeometry(host->cylinders, host->sectors);
        if (!row) return fail("Unsupported disk type in drive ", letter);
        geometry = {host->heads, host->cylinders, host->sectors};
        size = uint64_t(geometry.heads) * geometry.cylinders * geometry.sectors * SECTOR_SIZE;
    } else {
        if (!create) {
            const Result<uint64_t> existing = file.Size();
            if (!existing) return fail("Cannot access disk image: ", path);
            size = existing.value;
        }
        // Size alone decides the geometry: 1,474,560 bytes are 1440 KB, hence 2 heads, 80
        // cylinders and 18 sectors. A 200 KB file gets 2/40/9, more than it holds, which is why
        // the true size is kept in the record to bound transfers.
        row = FloppyImageFormat(size);
        if (!row) return fail("Cannot open disk image: ", path);
        geometry = {row->heads, row->cylinders, row->sectors};
    }

    // Has to be read before the next line moves the file into the record.
    record.readOnly = file.IsReadOnly();
    record.handle = std::move(file);
    record.heads = geometry.heads;
    record.cylinders = geometry.cylinders;
    record.sectors = geometry.sectors;
    record.hostDrive = hostDrive;
    record.hostDriveIsB = hostDrive && letter == "B:";
    record.path = std::string(path);
    record.size = size;
    // Makes the first DiskChanged call after an open report a new disk.
    record.changed = true;
    WriteFloppyBiosValues(drives, d, *row, geometry.sectors);
    return true;
}

bool OpenHardDisk(DiskDrives& drives, uint8_t h, std::string_view path, uint64_t createSize,
                  bool reportErrors) {
    DiskDrive& record = drives.hardDisks[h];
    ResetRecord(record);
    const bool create = createSize != 0;
    // Less than one cylinder has no addressable sector at all.
    std::optional<OpenedImage> opened = OpenOrCreate(
        drives, path, create, createSize, createSize >= HARD_DISK_CYLINDER_BYTES, reportErrors);
    if (!opened) return false;
    const std::string& hostPath = opened->hostPath;
    HostFile& file = opened->file;
    auto fail = [&](std::string_view message) {
        file.Close();
        Report(drives, reportErrors, message, path);
        return false;
    };

    uint64_t size = createSize;
    // The size of a new image was already checked by OpenOrCreate; that of an existing one is
    // known only now and is checked in the other branch.
    if (create) {
        // A new disk starts with an empty partition sector; a file that
        // cannot become the disk is not left behind.
        record.sectorBuffer.fill(0);
        if (!file.WriteAt(0, record.sectorBuffer.data(), SECTOR_SIZE)) {
            // Closed before it is deleted, so that this code no longer holds the file open.
            file.Close();
            DeleteHostFile(hostPath);
            Report(drives, reportErrors, "Insufficient space for disk image: ", path);
            return false;
        }
    } else {
        const Result<uint64_t> existing = file.Size();
        if (!existing) return fail("Cannot access disk image: ");
        size = existing.value;
        if (size < HARD_DISK_CYLINDER_BYTES) return fail("Cannot open disk image: ");
    }

    record.readOnly = file.IsReadOnly();
    record.handle = std::move(file);
    record.heads = HARD_DISK_HEADS;
    record.sectors = HARD_DISK_SECTORS;
    // The division drops a partial last cylinder: an image of 2.5 cylinders gets 2. record.size
    // keeps the full length, so a run that starts in the last cylinder can still reach into the
    // tail.
    record.cylinders = uint32_t(size / HARD_DISK_CYLINDER_BYTES);
    record.path = std::string(path);
    record.size = size;
    WriteHardDiskBiosValues(drives, h, record);
    return true;
}

} // namespace

// Maps a drive number to its record, or nullptr for a number that is neither floppy 0 or 1 nor one
// of the two hard disks. The record may be closed, so callers test its handle.
DiskDrive* FindDrive(DiskDrives& drives, uint8_t drive) {
    if (drive < 2) return &drives.floppies[drive];
    if (drive == FIRST_HARD_DISK || drive == SECOND_HARD_DISK)
        return &drives.hardDisks[drive - FIRST_HARD_DISK];
    return nullptr;
}

// The cast is harmless because the other overload only picks an element and writes nothing, and
// the result is const again.
const DiskDrive* FindDrive(const DiskDrives& drives, uint8_t drive) {
    return FindDrive(const_cast<DiskDrives&>(drives), drive);
}

// A createSize of 0 opens an existing image, anything else creates one of that size, except on a
// host floppy. Whatever the drive held is closed even if the open fails. An unknown drive number
// returns false with no message.
bool OpenDrive(DiskDrives& drives, uint8_t drive, std::string_view path, uint64_t createSize,
               bool reportErrors) {
    if (drive < 2) return OpenFloppy(drives, drive, path, createSize, reportErrors);
    if (drive == FIRST_HARD_DISK || drive == SECOND_HARD_DISK)
        return OpenHardDisk(drives, uint8_t(drive - FIRST_HARD_DISK), path, createSize,
                            reportErrors);
    return false;
}

void CloseDrive(DiskDrives& drives, uint8_t drive) {
    if (DiskDrive* record = FindDrive(drives, drive)) ResetRecord(*record);
}

// geometry is written only on DISK_OK; on failure the caller's values remain.
uint8_t QueryGeometry(const DiskDrives& drives, uint8_t drive, DiskGeometry& geometry) {
    const DiskDrive* record = FindDrive(drives, drive);
    if (!record || !record->handle.IsOpen()) return DISK_NOT_READY;
    geometry = {record->heads, record->cylinders, record->sectors};
    return DISK_OK;
}

// Returns 0 when an open floppy answered, 1 otherwise; for a number above 1 status is not written.
// Asking clears the flag: after an open, the first call gives DISK_BAD_COMMAND and the second
// DISK_OK.
int DiskChanged(DiskDrives& drives, uint8_t drive, uint8_t& status) {
    if (drive > 1) return 1;
    DiskDrive& record = drives.floppies[drive];
    if (!record.handle.IsOpen()) {
        status = DISK_BAD_COMMAND;
        return 1;
    }
    status = record.changed ? DISK_BAD_COMMAND : DISK_OK;
    record.changed = false;
    return 0;
}

int HardDiskCount(const DiskDrives& drives) {
    int count = 0;
    for (const DiskDrive& record : drives.hardDisks)
        count += record.handle.IsOpen() ? 1 : 0;
    return count;
}

bool ConfigureDisks(DiskDrives& drives, const SettingsStore& settings) {
    bool anyOpened = false;
    for (const DriveSetting& slot : DRIVE_SETTINGS) {
        const std::string path = ReadSetting(settings, slot.setting);
        // Size 0 means that settings never create an image.
        const bool opened = !path.empty() && OpenDrive(drives, slot.drive, path, 0, false);
        // Needed for an empty setting, where OpenDrive is not called and a disk from an earlier
        // configuration would otherwise stay in the drive.
        if (!opened) CloseDrive(drives, slot.drive);
        anyOpened = anyOpened || opened;
    }
    // Written after the loop, once all slots are settled, so the count covers both hard disks.
    if (drives.guestMemory)
        WriteBiosByte(drives.guestMemory, BDA_HARD_DISK_COUNT, uint8_t(HardDiskCount(drives)));
    return anyOpened;
}

// Turns a guest path on A: or B:, or the configured host device name itself, into the fixed path
// that OpenFloppy recognises as a host floppy; none for other paths.
std::optional<std::string_view> HostFloppyPathFor(const SettingsStore& settings,
                                                  std::string_view path) {
    struct Binding {
        char Letter;
        const StringSetting& Device;
        std::string_view Path;
    };
    const std::array<Binding, 2> bindings = {{
        {'A', settings::HOST_FLOPPY_A, HOST_FLOPPY_A_PATH},
        {'B', settings::HOST_FLOPPY_B, HOST_FLOPPY_B_PATH},
    }};
    for (const Binding& b : bindings) {
        // Only the first two characters count, in either case: for 'A', adding 'a' - 'A' (32)
        // gives 'a', so "a:\x" matches. The device name below must match exactly.
        const bool onDrive = path.size() >= 2 && path[1] == ':' &&
                             (path[0] == b.Letter || path[0] == b.Letter + ('a' - 'A'));
        if (onDrive || path == ReadSetting(settings, b.Device)) return b.Path;
    }
    return std::nullopt;
}

// Tries a read-only open and keeps just the error, so no drive record changes. An empty host path
// is answered without trying.
FileError ProbeImageFile(const DiskDrives& drives, std::string_view path) {
    const std::string hostPath = HostPath(drives, path, false);
    if (hostPath.empty()) return FileError::FILE_NOT_FOUND;
    return HostFile::Open(hostPath, OpenAccess::READ_ONLY).error;
}

} // namespace vemlo
