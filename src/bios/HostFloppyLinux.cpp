/*
 * Asks the Linux floppy driver for the geometry of an open drive through FDGETPRM, and gives
 * nothing when the call fails or a count is zero.
 */
#include "HostFloppy.h"

#include <linux/fd.h>
#include <sys/ioctl.h>

namespace vemlo {

std::optional<HostFloppyGeometry> QueryHostFloppy(int fd) {
    floppy_struct parameters{};
    if (ioctl(fd, FDGETPRM, &parameters) != 0) return std::nullopt;
    if (parameters.head == 0 || parameters.track == 0 || parameters.sect == 0) return std::nullopt;
    return HostFloppyGeometry{parameters.head, parameters.track, parameters.sect};
}

}  // namespace vemlo
