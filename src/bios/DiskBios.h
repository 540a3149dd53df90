// INT 13h (native services 13h and 40h) over the drives, the boot from a
// drive, and INT 19h.
#pragma once

#include <cstdint>

namespace vemlo {

class Machine;
struct CpuState;
struct DiskDrives;

// Where a boot sector is loaded and started.
inline constexpr uint32_t BOOT_SECTOR_ADDRESS = 0x7C00;
// The ROM's jump to itself, where a machine without a system waits for a key.
inline constexpr uint16_t BOOT_FAILURE_IP = 0xFFF2;

void DiskBiosService(DiskDrives& drives, CpuState& cpu);

// Loads sector 1 of the drive at 0000:7C00 and points the CPU at it; or, when
// there is nothing to start, points it at the ROM's jump to itself.
bool BootFromDrive(DiskDrives& drives, Machine& machine, uint8_t drive);

// INT 19h, and any key once the boot has failed: the whole machine starts again.
void BootstrapService(Machine& machine, CpuState& cpu);

} // namespace vemlo
