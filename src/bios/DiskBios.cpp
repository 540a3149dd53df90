#include "bios/DiskBios.h"

#include "bios/Bios.h"
#include "bios/DiskDrive.h"
#include "cpu/CpuState.h"
#include "host/SettingsTable.h"
#include "machine/BiosDataArea.h"
#include "machine/Machine.h"

#include <algorithm>
#include <span>
#include <vector>

namespace vemlo {
namespace {

constexpr uint32_t MAX_CHS_CYLINDERS = 1024;

// The guest buffer ES:BX of a transfer, bounded by the guest block: a transfer
// that would run past the block's end finds it too short and is refused.
class GuestBuffer {
  public:
    // The length is cut down instead of the request failing here: with 100 bytes left in the guest
    // block, a request for 512 gets a length of 100, and an address at or past the end gets 0.
    GuestBuffer(CpuState& cpu, uint32_t linear, uint32_t wanted)
        : cpu_(cpu), linear_(linear),
          length_(std::min(wanted, linear < GUEST_MEMORY_SIZE ? GUEST_MEMORY_SIZE - linear : 0)) {}

    std::span<const uint8_t> Source() const { return {cpu_.GuestMemoryBase + linear_, length_}; }

    // Where a transfer may put its data: straight into guest memory when all
    // of it lies below the write hooks, else a staging buffer that Store()
    // passes through the guest's write path (video memory, ROM, wrap area).
    std::span<uint8_t> Destination() {
        if (Direct()) return {cpu_.GuestMemoryBase + linear_, length_};
        staging_.assign(length_, 0);
        return staging_;
    }

    // Above the write boundary, Destination() must have been called first, because it sizes the
    // staging buffer that is read here.
    void Store(uint32_t bytes) {
        bytes = std::min(bytes, length_);
        if (Direct()) {
            // The last address is inclusive, so zero bytes are skipped: the range would otherwise
            // end before it starts.
            if (bytes != 0) MirrorUp(cpu_.GuestMemoryBase, linear_, linear_ + bytes - 1);
            return;
        }
        for (uint32_t i = 0; i < bytes; ++i)
            WriteByte(cpu_, linear_ + i, staging_[i]);
    }

  private:
    bool Direct() const { return linear_ + length_ <= cpu_.WriteBoundary; }

    CpuState& cpu_;
    uint32_t linear_;
    uint32_t length_;
    std::vector<uint8_t> staging_;
};

struct Request {
    uint8_t drive;
    uint8_t head;
    uint32_t cylinder;
    uint32_t sectorIndex; // the sector number minus 1; sector 0 gives an index past every track

    // CL carries two fields: bits 6-7 are bits 8-9 of the cylinder, bits 0-5 the sector number. CH
    // = 34h with CL = C5h gives cylinder 334h (820) and sector index 4.
    explicit Request(CpuState& cpu)
        : drive(cpu.DL()), head(cpu.DH()), cylinder(cpu.CH() | uint32_t(cpu.CL() & 0xC0) << 2),
          sectorIndex(uint32_t(cpu.CL() & 0x3F) - 1) {}
};

uint16_t StatusByteOffset(uint8_t drive) {
    return !IsHardDisk(drive) ? BDA_FLOPPY_STATUS : BDA_HARD_DISK_STATUS;
}

// AH holds the function number until this overwrites it, so a caller that needs it must read it
// first. KeepCylinder takes the status from AH and so has to run after this.
void SetStatus(CpuState& cpu, uint8_t drive, uint8_t status) {
    cpu.AH() = status;
    WriteBiosByte(cpu.GuestMemoryBase, StatusByteOffset(drive), status);
    cpu.CF = status != 0;
}

// Floppy drives remember the cylinder of their last successful access.
void KeepCylinder(CpuState& cpu, const Request& r) {
    if (cpu.AH() == DISK_OK && r.drive < 2)
        WriteBiosByte(cpu.GuestMemoryBase, BDA_FLOPPY_CYLINDER + r.drive, uint8_t(r.cylinder));
}

// The status byte in the data area is left alone, so function 01h still reports the earlier
// result.
void Unsupported(CpuState& cpu) {
    cpu.AH() = DISK_BAD_COMMAND;
    cpu.CF = 1;
}

uint32_t BufferAddress(const CpuState& cpu) {
    return Linear(cpu.ES(), cpu.BX);
}

void Transfer(DiskDrives& drives, CpuState& cpu, bool write, bool isLong) {
    const Request r(cpu);
    uint32_t count = cpu.AL();
    GuestBuffer buffer(cpu, BufferAddress(cpu), count * (isLong ? LONG_SECTOR_SIZE : SECTOR_SIZE));
    uint8_t status;
    if (write) {
        status = WriteSectors(drives, r.drive, r.head, r.cylinder, r.sectorIndex, count,
                              buffer.Source(), isLong);
    } else {
        status = ReadSectors(drives, r.drive, r.head, r.cylinder, r.sectorIndex, count,
                             buffer.Destination(), isLong);
        // Stored whatever the status is. The count is read again after the call, both for the
        // bytes to store and for the number returned in AL.
        buffer.Store(count * (isLong ? LONG_SECTOR_SIZE : SECTOR_SIZE));
    }
    cpu.AL() = uint8_t(count);
    SetStatus(cpu, r.drive, status);
    if (!isLong) KeepCylinder(cpu, r);
}

// Nine sectors fit two drive types, so the cylinder count decides between them: 80 gives 3,
// anything else 1. A result of 0 makes GetDriveParameters leave ES:DI unchanged.
uint8_t FloppyDriveType(const DiskGeometry& g) {
    switch (g.sectors) {
    case 9:
        return g.cylinders == 80 ? 0x03 : 0x01;
    case 15:
        return 0x02;
    case 18:
        return 0x04;
    case 36:
        return 0x05;
    default:
        return 0x00;
    }
}

void GetDriveParameters(DiskDrives& drives, CpuState& cpu) {
    const uint8_t drive = cpu.DL();
    DiskGeometry g;
    SetStatus(cpu, drive, QueryGeometry(drives, drive, g));
    if (cpu.AH() != DISK_OK) {
        cpu.BL() = !IsHardDisk(drive) ? 0x04 : 0x00;
        cpu.CX = 0;
        cpu.DX = 0;
        cpu.CF = 1;
        return;
    }
    // CX holds 10 bits of cylinder: a larger disk shows the part it can reach.
    const uint32_t lastCylinder = std::min(g.cylinders, MAX_CHS_CYLINDERS) - 1;
    cpu.CH() = uint8_t(lastCylinder);
    // A disk of 2000 cylinders is cut to a last cylinder of 1023 (3FFh): CH gets FFh and the top
    // two bits of CL are set, so 17 sectors give CL = D1h.
    cpu.CL() = uint8_t(g.sectors | ((lastCylinder >> 2) & 0xC0));
    cpu.DH() = uint8_t(g.heads - 1);
    cpu.DL() = 2;
    cpu.CF = 0;
    if (IsHardDisk(drive)) {
        cpu.AL() = 0;
        return;
    }
    cpu.BL() = FloppyDriveType(g);
    if (cpu.BL() != 0) {
        SetSegment(cpu, SEG_ES, BIOS_SEGMENT);
        // The ROM holds two diskette tables back to back, so drive 1 gets the address one table
        // further on.
        cpu.DI = uint16_t(drives.disketteTableOffset + DISKETTE_PARAMETER_TABLE_SIZE * drive);
    }
}

void GetDiskType(DiskDrives& drives, CpuState& cpu) {
    // A floppy drive is answered without querying its geometry, so the reply does not depend on a
    // disk being present.
    if (!IsHardDisk(cpu.DL())) {
        cpu.AH() = 0x01;
        cpu.CF = 0;
        return;
    }
    DiskGeometry g;
    if (QueryGeometry(drives, cpu.DL(), g) != DISK_OK) {
        cpu.AH() = 0x00;
        cpu.CF = 1;
        return;
    }
    const uint32_t total = g.heads * g.cylinders * g.sectors;
    cpu.AH() = 0x03;
    // The sector count is split with its high word in CX: 16 heads, 1024 cylinders and 63 sectors
    // make FC000h, so CX = 000Fh and DX = C000h.
    cpu.CX = uint16_t(total >> 16);
    cpu.DX = uint16_t(total);
    cpu.CF = 0;
}

void SectorBuffer(DiskDrives& drives, CpuState& cpu, bool write) {
    const uint8_t drive = cpu.DL();
    GuestBuffer buffer(cpu, BufferAddress(cpu), SECTOR_SIZE);
    uint8_t status;
    if (write) {
        status = WriteSectorBuffer(drives, drive, buffer.Source());
    } else {
        status = ReadSectorBuffer(drives, drive, buffer.Destination());
        // Unlike Transfer, this stores only after success, so a failed read never copies the
        // staging buffer into the guest.
        if (status == DISK_OK) buffer.Store(SECTOR_SIZE);
    }
    SetStatus(cpu, drive, status);
}

} // namespace

void DiskBiosService(DiskDrives& drives, CpuState& cpu) {
    const uint8_t drive = cpu.DL();
    const bool hardDisk = IsHardDisk(drive);
    switch (cpu.AH()) {
    case 0x00:
        cpu.AH() = 0;
        cpu.CF = 0;
        return;
    case 0x01:
        cpu.AH() = 0;
        cpu.AL() = ReadBiosByte(cpu.GuestMemoryBase, StatusByteOffset(drive));
        return;
    case 0x02:
        return Transfer(drives, cpu, false, false);
    case 0x03:
        return Transfer(drives, cpu, true, false);
    case 0x04: {
        const Request r(cpu);
        SetStatus(cpu, drive, SeekSector(drives, drive, r.head, r.cylinder, r.sectorIndex));
        return KeepCylinder(cpu, r);
    }
    case 0x05: {
        const Request r(cpu);
        SetStatus(cpu, drive, FormatTrack(drives, drive, r.head, r.cylinder));
        return KeepCylinder(cpu, r);
    }
    case 0x08:
        return GetDriveParameters(drives, cpu);
    case 0x0A:
        return Transfer(drives, cpu, false, true);
    case 0x0B:
        return Transfer(drives, cpu, true, true);
    case 0x0C: {
        if (!hardDisk) return Unsupported(cpu);
        const Request r(cpu);
        return SetStatus(cpu, drive, SeekSector(drives, drive, r.head, r.cylinder, r.sectorIndex));
    }
    case 0x0D:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
        // Reset, test ready, recalibrate, diagnostics: is the disk there?
        if (!hardDisk) return Unsupported(cpu);
        return SetStatus(cpu, drive, SeekSector(drives, drive, 0, 0, 0));
    case 0x0E:
        return SectorBuffer(drives, cpu, false);
    case 0x0F:
        return SectorBuffer(drives, cpu, true);
    case 0x15:
        return GetDiskType(drives, cpu);
    case 0x16:
        cpu.CF = DiskChanged(drives, drive, cpu.AH()) != 0;
        return;
    case 0x17:
    case 0x18:
        cpu.AH() = 0;
        cpu.CF = 0;
        return;
    default:
        return Unsupported(cpu);
    }
}

bool BootFromDrive(DiskDrives& drives, Machine& machine, uint8_t drive) {
    CpuState& cpu = machine.Cpu;
    uint32_t count = 1;
    GuestBuffer sector(cpu, BOOT_SECTOR_ADDRESS, SECTOR_SIZE);
    const uint8_t status = ReadSectors(drives, drive, 0, 0, 0, count, sector.Destination(), false);
    sector.Store(count * SECTOR_SIZE);
    const uint8_t* loaded = cpu.GuestMemoryBase + BOOT_SECTOR_ADDRESS;
    // The signature is read from guest memory, so the sector must be stored first. Older contents
    // there could also end in 55h AAh, which is why the status and the count have to pass as well.
    const bool signed55AA = loaded[510] == 0x55 && loaded[511] == 0xAA;
    const bool bootable =
        status == DISK_OK && count == 1 &&
        (signed55AA || ReadSetting(machine.Settings, settings::CHECK_BOOT_SECTOR) == 0);
    // Needed on both paths: after a failed boot the ROM code halts, and only an enabled interrupt
    // lets a key wake it.
    cpu.IF = 1;
    if (!bootable) {
        SetSegment(cpu, SEG_CS, BIOS_SEGMENT);
        cpu.IP = BOOT_FAILURE_IP;
        return false;
    }
    // The boot sector is entered at segment 0 with its load address in IP, and DL tells it which
    // drive it came from.
    for (SegmentIndex segment : {SEG_ES, SEG_CS, SEG_SS, SEG_DS})
        SetSegment(cpu, segment, 0);
    cpu.IP = uint16_t(BOOT_SECTOR_ADDRESS);
    cpu.DL() = drive;
    return true;
}

// Answers INT 19h and, once a boot has failed, the keyboard interrupt trap too, so that the next
// key restarts the machine.
void BootstrapService(Machine& machine, CpuState&) {
    machine.RequestRestart();
}

} // namespace vemlo
