/*
 * Sorts DOS versions into classes, 3.30 into 1 and 3.00 into 0, and picks the kernel layout by
 * class.
 */
#include "hostshare/DosLayout.h"

namespace vemlo {

uint8_t DosVersionClass(uint8_t major, uint8_t minor) {
    if (major == 3) return minor >= 10 && minor <= 31 ? 1 : 0;
    if (major == 4) return minor <= 1 ? 2 : 0;
    if (major == 5) return 3;
    return major >= 6 ? 4 : 0;
}

const DosLayout& LayoutOfClass(uint8_t versionClass) {
    return versionClass == 1 ? DOS3_LAYOUT : DOS4_LAYOUT;
}

} // namespace vemlo
