/*
 * Converts between file times and the packed DOS form, both ways through the host's local time
 * zone.
 */
#include "host/DosDateTime.h"

#include <ctime>

namespace vemlo {

DosDateTime ToDosDateTime(FileTime time) {
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count());
    std::tm local{};
    if (!localtime_r(&seconds, &local) || local.tm_year < 80) return {(0 << 9) | (1 << 5) | 1, 0};
    // tm_year counts from 1900, so 207 is 2107, the last year seven bits can hold (1980 + 127).
    if (local.tm_year > 207) {
        return {static_cast<uint16_t>((127 << 9) | (12 << 5) | 31),
                static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
    }
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // For example, 15 March 2024 packs as (44 << 9) | (3 << 5) | 15 = 0x586F.
    return {static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                  local.tm_mday),
            static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2))};
}

FileTime FromDosDateTime(DosDateTime dos) {
    std::tm local{};
    local.tm_year = 80 + (dos.date >> 9);
    local.tm_mon = ((dos.date >> 5) & 0x0F) - 1;
    local.tm_mday = dos.date & 0x1F;
    local.tm_hour = dos.time >> 11;
    local.tm_min = (dos.time >> 5) & 0x3F;
    local.tm_sec = (dos.time & 0x1F) * 2;
    // The packed form does not record daylight saving, so mktime is left to work out whether it
    // applied.
    local.tm_isdst = -1;
    // mktime normalises fields out of range (month 0, day 0) rather than failing.
    const std::time_t seconds = std::mktime(&local);
    return FileTime(std::chrono::seconds(seconds));
}

} // namespace vemlo
