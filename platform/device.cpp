/*
 * Formats a local date and time as text on a twelve-hour clock.
 */
#include "platform/device.h"

#include <cstdio>

namespace zv {

std::string LocalDateTime::toString() const {
    // Hours 0 and 12 both show as 12; 15 shows as 3.
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%04d %d:%02d:%02d %s", month, day, year, h12, minute, second,
                  hour < 12 ? "AM" : "PM");
    return buf;
}

} // namespace zv
