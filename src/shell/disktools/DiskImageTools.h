// The two disk tools of the "Image Files" page, each run inside the modal
// sheet behind a progress window with Cancel: Dump copies a drive track by
// track into a new image file, Transfer copies a drive's image to the
// connected handheld through the link library. A stopped run deletes its
// partial target.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace vemlo {

struct DiskDrives;
struct LinkLibraryEntries;
class Machine;

inline constexpr uint32_t TRANSFER_CHUNK = 4096;

void DumpDisk(QWidget* owner, DiskDrives& drives, uint8_t drive, const std::string& target);
void TransferDisk(QWidget* owner, Machine& machine, DiskDrives& drives, uint8_t drive,
                  const LinkLibraryEntries& link);

} // namespace vemlo
