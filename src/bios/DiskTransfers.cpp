// Sector transfers on an open drive. Every transfer stays inside the image:
// a request that runs past its end moves what is there and reports 02h, so a
// guest can neither grow an image file nor read beyond it.
#include "bios/DiskDrive.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vemlo {
namespace {

// Moves sectors between guest buffers and the image behind an open drive. ReadSectors and
// WriteSectors both begin with StartTransfer, which checks the request and turns head, cylinder
// and sector into a byte offset; Available then cuts the length to what the image holds. Long
// transfers go one sector at a time through the record's sectorBuffer, the same buffer that
// ReadSectorBuffer and WriteSectorBuffer expose, so they replace its contents. Drives must have
// been opened first, since a closed one answers DISK_NOT_READY.
constexpr uint8_t FLOPPY_FORMAT_FILL = 0x2B;
constexpr uint8_t HARD_DISK_FORMAT_FILL = 0x00;

// Folds an unknown drive number and a closed drive into one nullptr.
DiskDrive* OpenRecord(DiskDrives& drives, uint8_t drive) {
    DiskDrive* record = FindDrive(drives, drive);
    return record && record->handle.IsOpen() ? record : nullptr;
}

// sectorIndex counts from 0. Only the first sector of a transfer is checked; a longer run may
// continue onto following tracks and is bounded by the image size instead.
bool InGeometry(const DiskDrive& record, uint32_t head, uint32_t cylinder, uint32_t sectorIndex) {
    return head < record.heads && cylinder < record.cylinders && sectorIndex < record.sectors;
}

// Sectors are laid out by cylinder, then head, then sector. With 2 heads and 18 sectors, cylinder
// 3, head 1, index 4 is sector (3 * 2 + 1) * 18 + 4 = 130. The cast keeps the product in 64 bits.
uint64_t ByteOffset(const DiskDrive& record, uint32_t head, uint32_t cylinder,
                    uint32_t sectorIndex) {
    return SECTOR_SIZE *
           ((uint64_t(cylinder) * record.heads + head) * record.sectors + sectorIndex);
}

// Bytes of the image from offset on, up to wanted.
uint64_t Available(const DiskDrive& record, uint64_t offset, uint64_t wanted) {
    // Testing offset first keeps the unsigned subtraction from wrapping. With size 1000 and offset
    // 900, a request for 512 gives 100.
    return offset >= record.size ? 0 : std::min(wanted, record.size - offset);
}

// The bytes read, up to length; a host failure reads as nothing.
uint64_t ReadAt(HostFile& file, uint8_t* data, uint64_t length, uint64_t offset) {
    const Result<size_t> got = file.ReadAt(offset, data, length);
    return got ? got.value : 0;
}

// A refused write is a write-protected disk, any other failure just a failure.
uint8_t WriteAt(HostFile& file, const uint8_t* data, uint64_t length, uint64_t offset) {
    const Result<size_t> put = file.WriteAt(offset, data, length);
    if (put) return DISK_OK;
    return put.error == FileError::ACCESS_DENIED ? DISK_WRITE_PROTECTED : DISK_FAILED;
}

// Where a transfer starts, once the checks that both directions make first
// have passed: the drive, its write protection, the address, a buffer that
// holds every record asked for, and long records on hard disks only. count is
// zeroed as soon as the address is accepted.
struct Transfer {
    DiskDrive* record = nullptr;
    uint32_t wanted = 0;
    uint64_t offset = 0;
};

// The order of the checks decides what the caller sees: a closed drive, write protection or a bad
// address leaves count as it was, while later refusals return it as 0. transfer.record is set only
// on DISK_OK.
uint8_t StartTransfer(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                      uint32_t sectorIndex, uint32_t& count, size_t bufferSize, bool isLong,
                      bool writing, Transfer& transfer) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    if (writing && record->readOnly) return DISK_WRITE_PROTECTED;
    if (!InGeometry(*record, head, cylinder, sectorIndex)) return DISK_SECTOR_NOT_FOUND;
    transfer.wanted = count;
    count = 0;
    // Computed in 64 bits so that a huge count cannot wrap round to a small size and pass.
    if (uint64_t(transfer.wanted) * (isLong ? LONG_SECTOR_SIZE : SECTOR_SIZE) > bufferSize)
        return DISK_FAILED;
    if (isLong && !IsHardDisk(drive)) return DISK_BAD_COMMAND;
    // Counts transfers that were started, including those that fail later. Relaxed order is enough
    // for a plain counter that publishes no other data.
    record->transfers.fetch_add(1, std::memory_order_relaxed);
    transfer.record = record;
    transfer.offset = ByteOffset(*record, head, cylinder, sectorIndex);
    return DISK_OK;
}

} // namespace

uint8_t ReadSectors(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                    uint32_t sectorIndex, uint32_t& count, std::span<uint8_t> destination,
                    bool isLong) {
    Transfer transfer;
    const uint8_t refused = StartTransfer(drives, drive, head, cylinder, sectorIndex, count,
                                          destination.size(), isLong, false, transfer);
    if (refused != DISK_OK) return refused;
    const auto [record, wanted, offset] = transfer;

    if (isLong) {
        // Each long record is the sector's data followed by zeros, as the image stores nothing for
        // the extra bytes. The source advances by SECTOR_SIZE and the destination by
        // LONG_SECTOR_SIZE.
        for (uint32_t i = 0; i < wanted; ++i) {
            const uint64_t at = offset + uint64_t(i) * SECTOR_SIZE;
            // One incomplete sector fails the whole call with count still 0, even though earlier
            // records are already in destination.
            if (Available(*record, at, SECTOR_SIZE) < SECTOR_SIZE ||
                ReadAt(record->handle, record->sectorBuffer.data(), SECTOR_SIZE, at) < SECTOR_SIZE)
                return DISK_FAILED;
            uint8_t* out = destination.data() + uint64_t(i) * LONG_SECTOR_SIZE;
            std::memcpy(out, record->sectorBuffer.data(), SECTOR_SIZE);
            std::memset(out + SECTOR_SIZE, 0, LONG_SECTOR_SIZE - SECTOR_SIZE);
        }
        count = wanted;
        return DISK_OK;
    }

    const uint64_t length = uint64_t(wanted) * SECTOR_SIZE;
    const uint64_t got =
        ReadAt(record->handle, destination.data(), Available(*record, offset, length), offset);
    // Only whole sectors count. If 5 are wanted and 3 remain in the image, 3 are read, count is 3
    // and the status is DISK_FAILED.
    count = uint32_t(got / SECTOR_SIZE);
    return got == length ? DISK_OK : DISK_FAILED;
}

uint8_t WriteSectors(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                     uint32_t sectorIndex, uint32_t& count, std::span<const uint8_t> source,
                     bool isLong) {
    Transfer transfer;
    const uint8_t refused = StartTransfer(drives, drive, head, cylinder, sectorIndex, count,
                                          source.size(), isLong, true, transfer);
    if (refused != DISK_OK) return refused;
    const auto [record, wanted, offset] = transfer;

    if (isLong) {
        for (uint32_t i = 0; i < wanted; ++i) {
            const uint64_t at = offset + uint64_t(i) * SECTOR_SIZE;
            // Only the data part of a long record is kept; its extra bytes are dropped. The buffer
            // is filled before the range check, so it holds this sector even if the write is
            // refused.
            std::memcpy(record->sectorBuffer.data(), source.data() + uint64_t(i) * LONG_SECTOR_SIZE,
                        SECTOR_SIZE);
            if (Available(*record, at, SECTOR_SIZE) < SECTOR_SIZE) return DISK_FAILED;
            const uint8_t status =
                WriteAt(record->handle, record->sectorBuffer.data(), SECTOR_SIZE, at);
            // Sectors written in earlier rounds stay in the image, although count remains 0.
            if (status != DISK_OK) return status;
        }
        count = wanted;
        return DISK_OK;
    }

    const uint64_t length = uint64_t(wanted) * SECTOR_SIZE;
    // Cutting the write to what fits is what keeps the image from growing.
    const uint64_t fits = Available(*record, offset, length);
    const uint8_t status = WriteAt(record->handle, source.data(), fits, offset);
    // After a host failure count stays 0; a write cut short by the image's end instead reports the
    // sectors that fitted.
    if (status != DISK_OK) return status;
    count = uint32_t(fits / SECTOR_SIZE);
    return fits == length ? DISK_OK : DISK_FAILED;
}

// Moves the host file position, mainly to check the address: reads and writes here pass their own
// offset and do not depend on it.
uint8_t SeekSector(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                   uint32_t sectorIndex) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    if (!InGeometry(*record, head, cylinder, sectorIndex)) return DISK_SECTOR_NOT_FOUND;
    const uint64_t offset = ByteOffset(*record, head, cylinder, sectorIndex);
    if (!record->handle.Seek(int64_t(offset), SeekFrom::BEGIN)) return DISK_SECTOR_NOT_FOUND;
    return DISK_OK;
}

uint8_t FormatTrack(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    // A host floppy is refused even when it is writable, so only images are formatted.
    if (record->readOnly || record->hostDrive) return DISK_WRITE_PROTECTED;
    if (head >= record->heads || cylinder >= record->cylinders) return DISK_SECTOR_NOT_FOUND;
    const uint64_t offset = ByteOffset(*record, head, cylinder, 0);
    const uint64_t length = uint64_t(record->sectors) * SECTOR_SIZE;
    const std::vector<uint8_t> track(length, !IsHardDisk(drive) ? FLOPPY_FORMAT_FILL
                                                                : HARD_DISK_FORMAT_FILL);
    const uint64_t fits = Available(*record, offset, length);
    // A track that the image's end cuts short is filled as far as it goes and still reported as
    // failed. Unlike in WriteSectors, a write refused by the host also becomes DISK_FAILED.
    if (WriteAt(record->handle, track.data(), fits, offset) != DISK_OK || fits < length)
        return DISK_FAILED;
    return DISK_OK;
}

// Copies the record's buffer without reading the image, so it returns whatever the last long
// transfer, WriteSectorBuffer or disk creation left there. A larger destination is filled only up
// to SECTOR_SIZE.
uint8_t ReadSectorBuffer(DiskDrives& drives, uint8_t drive, std::span<uint8_t> destination) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record || !IsHardDisk(drive)) return DISK_NOT_READY;
    if (destination.size() < SECTOR_SIZE) return DISK_FAILED;
    std::memcpy(destination.data(), record->sectorBuffer.data(), SECTOR_SIZE);
    return DISK_OK;
}

// Changes only the buffer; nothing reaches the image, and the next long transfer overwrites it.
uint8_t WriteSectorBuffer(DiskDrives& drives, uint8_t drive, std::span<const uint8_t> source) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record || !IsHardDisk(drive)) return DISK_NOT_READY;
    if (source.size() < SECTOR_SIZE) return DISK_FAILED;
    std::memcpy(record->sectorBuffer.data(), source.data(), SECTOR_SIZE);
    return DISK_OK;
}

} // namespace vemlo
