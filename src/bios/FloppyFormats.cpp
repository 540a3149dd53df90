#include "bios/FloppyFormats.h"

namespace vemlo {

std::optional<FloppyFormat> FloppyFormatForSize(uint64_t bytes) {
    const uint64_t kb = bytes / 1024;
    for (const FloppyFormat& row : FLOPPY_FORMATS) {
        if (kb >= row.minKb && kb <= row.maxKb) return row;
    }
    return std::nullopt;
}

std::optional<FloppyFormat> FloppyFormatForGeometry(uint32_t cylinders, uint32_t sectors) {
    // A host drive reports the disk in it; the BIOS values are those of the
    // drive type that reads such disks (a 720 KB disk in a 1.44 MB drive shows
    // the same values as the 1.44 MB disk).
    auto rowOf = [](uint32_t kb) { return FloppyFormatForSize(uint64_t(kb) * 1024); };
    if (sectors == 36) return rowOf(2880);
    if (sectors == 18 || (sectors == 9 && cylinders == 80)) return rowOf(720);
    if (sectors == 15) return rowOf(1200);
    if ((sectors == 8 || sectors == 9) && cylinders == 40) return rowOf(360);
    return std::nullopt;
}

} // namespace vemlo
