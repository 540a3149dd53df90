// File times in the packed local date and time of DOS directory entries.
#pragma once

#include "host/HostFile.h"

#include <cstdint>

namespace vemlo {

struct DosDateTime {
    uint16_t date = 0; // bits 15-9 year - 1980, 8-5 month, 4-0 day
    uint16_t time = 0; // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2

    friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// In the host's local time zone; times before 1980 give 1 Jan 1980 00:00:00,
// after 2107 the last representable moment. Odd seconds round down.
DosDateTime ToDosDateTime(FileTime time);
FileTime FromDosDateTime(DosDateTime dos);

} // namespace vemlo
