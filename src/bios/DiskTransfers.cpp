// Sector transfers on an open drive. Every transfer stays inside the image:
// a request that runs past its end moves what is there and reports 02h, so a
// guest can neither grow an image file nor read beyond it.
#include "DiskDrive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vemlo {
namespace {

constexpr uint8_t FLOPPY_FORMAT_FILL = 0x2B;
constexpr uint8_t HARD_DISK_FORMAT_FILL = 0x00;

DiskDrive* OpenRecord(DiskDrives& drives, uint8_t drive) {
    DiskDrive* record = FindDrive(drives, drive);
    return record && record->handle >= 0 ? record : nullptr;
}

bool InGeometry(const DiskDrive& record, uint32_t head, uint32_t cylinder, uint32_t sectorIndex) {
    return head < record.heads && cylinder < record.cylinders && sectorIndex < record.sectors;
}

uint64_t ByteOffset(const DiskDrive& record, uint32_t head, uint32_t cylinder,
                    uint32_t sectorIndex) {
    return SECTOR_SIZE * ((uint64_t(cylinder) * record.heads + head) * record.sectors + sectorIndex);
}

// Bytes of the image from offset on, up to wanted.
uint64_t Available(const DiskDrive& record, uint64_t offset, uint64_t wanted) {
    return offset >= record.size ? 0 : std::min(wanted, record.size - offset);
}

// Reads or writes exactly length bytes unless the host fails; returns the bytes moved.
template <typename Buffer, typename Call>
uint64_t TransferAll(int fd, Buffer* data, uint64_t length, uint64_t offset, Call call,
                     int& error) {
    uint64_t done = 0;
    error = 0;
    while (done < length) {
        const ssize_t moved = call(fd, data + done, length - done, off_t(offset + done));
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) {
            error = moved < 0 ? errno : 0;
            break;
        }
        done += uint64_t(moved);
    }
    return done;
}

uint64_t ReadAt(int fd, uint8_t* data, uint64_t length, uint64_t offset) {
    int error = 0;
    return TransferAll(fd, data, length, offset, pread, error);
}

uint64_t WriteAt(int fd, const uint8_t* data, uint64_t length, uint64_t offset, int& error) {
    return TransferAll(fd, data, length, offset, pwrite, error);
}

// A refused write is a write-protected disk; anything else (0: nothing more fit) a failure.
uint8_t WriteFailure(int error) {
    return error == EACCES || error == EPERM || error == EROFS ? DISK_WRITE_PROTECTED : DISK_FAILED;
}

}  // namespace

uint8_t ReadSectors(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                    uint32_t sectorIndex, uint32_t& count, std::span<uint8_t> destination,
                    bool isLong) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    if (!InGeometry(*record, head, cylinder, sectorIndex)) return DISK_SECTOR_NOT_FOUND;
    const uint32_t wanted = count;
    count = 0;
    if (uint64_t(wanted) * (isLong ? LONG_SECTOR_SIZE : SECTOR_SIZE) > destination.size())
        return DISK_FAILED;
    const uint64_t offset = ByteOffset(*record, head, cylinder, sectorIndex);

    if (isLong) {
        if (drive < 0x80) return DISK_BAD_COMMAND;
        for (uint32_t i = 0; i < wanted; ++i) {
            const uint64_t at = offset + uint64_t(i) * SECTOR_SIZE;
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
    count = uint32_t(got / SECTOR_SIZE);
    return got == length ? DISK_OK : DISK_FAILED;
}

uint8_t WriteSectors(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                     uint32_t sectorIndex, uint32_t& count, std::span<const uint8_t> source,
                     bool isLong) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    if (record->readOnly) return DISK_WRITE_PROTECTED;
    if (!InGeometry(*record, head, cylinder, sectorIndex)) return DISK_SECTOR_NOT_FOUND;
    const uint32_t wanted = count;
    count = 0;
    if (uint64_t(wanted) * (isLong ? LONG_SECTOR_SIZE : SECTOR_SIZE) > source.size())
        return DISK_FAILED;
    const uint64_t offset = ByteOffset(*record, head, cylinder, sectorIndex);
    int error = 0;

    if (isLong) {
        if (drive < 0x80) return DISK_BAD_COMMAND;
        for (uint32_t i = 0; i < wanted; ++i) {
            const uint64_t at = offset + uint64_t(i) * SECTOR_SIZE;
            std::memcpy(record->sectorBuffer.data(), source.data() + uint64_t(i) * LONG_SECTOR_SIZE,
                        SECTOR_SIZE);
            if (Available(*record, at, SECTOR_SIZE) < SECTOR_SIZE) return DISK_FAILED;
            if (WriteAt(record->handle, record->sectorBuffer.data(), SECTOR_SIZE, at, error) <
                SECTOR_SIZE)
                return WriteFailure(error);
        }
        count = wanted;
        return DISK_OK;
    }

    const uint64_t length = uint64_t(wanted) * SECTOR_SIZE;
    const uint64_t put = WriteAt(record->handle, source.data(), Available(*record, offset, length),
                                 offset, error);
    count = uint32_t(put / SECTOR_SIZE);
    if (put == length) return DISK_OK;
    return WriteFailure(error);
}

uint8_t SeekSector(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder,
                   uint32_t sectorIndex) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    if (!InGeometry(*record, head, cylinder, sectorIndex)) return DISK_SECTOR_NOT_FOUND;
    const uint64_t offset = ByteOffset(*record, head, cylinder, sectorIndex);
    if (lseek(record->handle, off_t(offset), SEEK_SET) < 0) return DISK_SECTOR_NOT_FOUND;
    return DISK_OK;
}

uint8_t FormatTrack(DiskDrives& drives, uint8_t drive, uint32_t head, uint32_t cylinder) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record) return DISK_NOT_READY;
    if (record->readOnly || record->hostDrive) return DISK_WRITE_PROTECTED;
    if (head >= record->heads || cylinder >= record->cylinders) return DISK_SECTOR_NOT_FOUND;
    const uint64_t offset = ByteOffset(*record, head, cylinder, 0);
    const uint64_t length = uint64_t(record->sectors) * SECTOR_SIZE;
    const std::vector<uint8_t> track(length,
                                     drive < 0x80 ? FLOPPY_FORMAT_FILL : HARD_DISK_FORMAT_FILL);
    int error = 0;
    const uint64_t put =
        WriteAt(record->handle, track.data(), Available(*record, offset, length), offset, error);
    if (put == length) return DISK_OK;
    return DISK_FAILED;
}

uint8_t ReadSectorBuffer(DiskDrives& drives, uint8_t drive, std::span<uint8_t> destination) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record || drive < 0x80) return DISK_NOT_READY;
    if (destination.size() < SECTOR_SIZE) return DISK_FAILED;
    std::memcpy(destination.data(), record->sectorBuffer.data(), SECTOR_SIZE);
    return DISK_OK;
}

uint8_t WriteSectorBuffer(DiskDrives& drives, uint8_t drive, std::span<const uint8_t> source) {
    DiskDrive* record = OpenRecord(drives, drive);
    if (!record || drive < 0x80) return DISK_NOT_READY;
    if (source.size() < SECTOR_SIZE) return DISK_FAILED;
    std::memcpy(record->sectorBuffer.data(), source.data(), SECTOR_SIZE);
    return DISK_OK;
}

}  // namespace vemlo
