/*
 * Asks the Linux floppy driver for a disk's parameters and passes them on only when heads, tracks
 * and sectors are all non-zero.
 */
#include "host/HostFloppy.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vemlo {

std::optional<HostFloppyGeometry> QueryHostFloppy(const std::string& devicePath) {
    // O_NONBLOCK lets the open succeed with no disk in the drive, leaving the verdict to the
    // ioctl.
    const int fd = open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    floppy_struct parameters{};
    const bool known = ioctl(fd, FDGETPRM, &parameters) == 0;
    close(fd);
    if (!known || parameters.head == 0 || parameters.track == 0 || parameters.sect == 0)
        return std::nullopt;
    return HostFloppyGeometry{parameters.head, parameters.track, parameters.sect};
}

} // namespace vemlo
