// The four emulated drives (A:, B: floppies 00h/01h; C:, D: hard disks
// 80h/81h), each bound to a raw image file or a host floppy device, and the
// operations the disk BIOS and the disk tools perform on them.
#pragma once

#include "host/HostFile.h"
#include "host/HostPaths.h"
#include "host/SettingsTable.h"
#include "machine/DriveNumbers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vemlo {

class SettingsStore;

inline constexpr uint32_t SECTOR_SIZE = 512;
inline constexpr uint32_t LONG_SECTOR_SIZE = 516; // data and four zero check bytes
inline constexpr uint32_t HARD_DISK_HEADS = 8;
inline constexpr uint32_t HARD_DISK_SECTORS = 17;
inline constexpr uint32_t HARD_DISK_CYLINDER_BYTES =
    HARD_DISK_HEADS * HARD_DISK_SECTORS * SECTOR_SIZE;

// Where the ROM keeps the parameter tables (offsets in segment F000h).
inline constexpr uint16_t DISKETTE_PARAMETER_TABLE_OFFSET = 0xE18D;
inline constexpr uint16_t FIXED_DISK_PARAMETER_TABLE_OFFSET = 0xE1BB;
inline constexpr uint32_t DISKETTE_PARAMETER_TABLE_SIZE = 11;
inline constexpr uint32_t FIXED_DISK_PARAMETER_TABLE_SIZE = 16;

// Status codes, as the disk BIOS hands them to the guest.
enum DiskStatus : uint8_t {
    DISK_OK = 0x00,
    DISK_BAD_COMMAND = 0x01,
    DISK_FAILED = 0x02,
    DISK_WRITE_PROTECTED = 0x03,
    DISK_SECTOR_NOT_FOUND = 0x04,
    DISK_NOT_READY = 0xAA,
};

inline constexpr std::string_view HOST_FLOPPY_A_PATH = "\\\\.\\A:";
inline constexpr std::string_view HOST_FLOPPY_B_PATH = "\\\\.\\B:";

struct DiskDrive {
    HostFile handle; // the image or device; not open when the drive is empty
    uint32_t heads = 0;
    uint32_t cylinders = 0;
    uint32_t sectors = 0;
    bool readOnly = false;
    bool changed = false;      // floppies: an image was opened since the last change query
    bool hostDrive = false;    // floppies: bound to a host floppy drive
    bool hostDriveIsB = false; // ... which is B: (else A:)
    std::string path;          // as opened (the user's form); empty when empty
    uint64_t size = 0;         // bytes of the image; no transfer passes its end
    std::array<uint8_t, SECTOR_SIZE> sectorBuffer{}; // hard disks: INT 13h 0Eh/0Fh, long transfers
    // Reads and writes so far, for the window's activity light (any thread).
    std::atomic<uint32_t> transfers{0};
};

struct DiskGeometry {
    uint32_t heads = 0;
    uint32_t cylinders = 0;
    uint32_t sectors = 0;
};

struct DiskDrives {
    std::array<DiskDrive, 2> floppies;
    std::array<DiskDrive, 2> hardDisks;

    // Guest memory, for the BIOS values an opened drive writes; none written while null.
    uint8_t* guestMemory = nullptr;
    uint16_t disketteTableOffset = DISKETTE_PARAMETER_TABLE_OFFSET;
    uint16_t fixedDiskTableOffset = FIXED_DISK_PARAMETER_TABLE_OFFSET;

    // Turns a path in the user's form ("\DriveA.dsk", "X:\dir\file", "\\.\A:")
    // into a host path; paths are used as they are while there is none.
    const HostPathMap* paths = nullptr;
    // Shows a failure to the user (only for opens with reportErrors).
    std::function<void(const std::string&)> showMessage;

    DiskDrives() = default;
    DiskDrives(const DiskDrives&) = delete;
    DiskDrives& operator=(const DiskDrives&) = delete;
};

// Each drive with the setting that names its image, in the order the start opens them.
struct DriveSetting {
    uint8_t drive;
    const StringSetting& setting;
};
inline const std::array<DriveSetting, 4> DRIVE_SETTINGS = {{
    {FIRST_FLOPPY, settings::DRIVE_A},
    {SECOND_FLOPPY, settings::DRIVE_B},
    {FIRST_HARD_DISK, settings::DRIVE_C},
    {SECOND_HARD_DISK, settings::DRIVE_D},
}};

// The record of drive 00h, 01h, 80h or 81h; null for any other number.
DiskDrive* FindDrive(DiskDrives& drives, uint8_t drive);
const DiskDrive* FindDrive(const DiskDrives& drives, uint8_t drive);

// createSize 0 opens an existing file (read-only when it cannot be written);
// otherwise the file is created with exactly createSize bytes.
bool OpenDrive(DiskDrives& drives, uint8_t drive, std::string_view path, uint64_t createSize,
               bool reportErrors);
void CloseDrive(DiskDrives& drives, uint8_t drive);

uint8_t QueryGeometry(const DiskDrives& drives, uint8_t drive, DiskGeometry& geometry);

// sectorIndex is the sector number minus 1. count is left alone when the drive
// or the address is refused (AAh, 04h); otherwise it ends as the number of
// whole sectors transferred. The buffer must hold count records (516 bytes
// each with isLong, else 512): a shorter one is refused with 02h before
// anything is transferred.
uint8_t ReadSectors(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                    uint32_t sectorIndex, uint32_t& count, std::span<uint8_t> destination,
                    bool isLong);
uint8_t WriteSectors(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                     uint32_t sectorIndex, uint32_t& count, std::span<const uint8_t> source,
                     bool isLong);
uint8_t SeekSector(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                   uint32_t sectorIndex);
uint8_t FormatTrack(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder);
uint8_t ReadSectorBuffer(DiskDrives& drives, uint8_t drive, std::span<uint8_t> destination);
uint8_t WriteSectorBuffer(DiskDrives& drives, uint8_t drive, std::span<const uint8_t> source);

// 0 with status 00h (no change) or 01h (a new image since the last query);
// 1 for an empty floppy (status 01h) and for drives that cannot tell.
int DiskChanged(DiskDrives& drives, uint8_t drive, uint8_t& status);

int HardDiskCount(const DiskDrives& drives);

// The host floppy a path chosen by the user stands for: a Windows-form path
// on A: or B: (either case), or the "HostFloppyA"/"HostFloppyB" device itself,
// binds that physical drive ("\\.\A:" or "\\.\B:").
std::optional<std::string_view> HostFloppyPathFor(const SettingsStore& settings,
                                                  std::string_view path);

// Whether a file can be opened as an image, without keeping it open.
FileError ProbeImageFile(const DiskDrives& drives, std::string_view path);

// Opens the four drives from the "Disks" settings (machine start and
// restart) and publishes the hard-disk count; true when any drive opened.
bool ConfigureDisks(DiskDrives& drives, const SettingsStore& settings);

} // namespace vemlo
