#include "app/core/utc_time.h"

#include <cstdio>
#include <ctime>

namespace lorix {

namespace {
std::optional<UtcTime> overrideTime;
}

UtcTime currentUtcTime() {
    if (overrideTime) return *overrideTime;
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (!gmtime_r(&now, &parts)) return UtcTime{};
    return UtcTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

void setUtcTimeOverride(std::optional<UtcTime> time) { overrideTime = time; }

std::string formatLogDateTime(const UtcTime& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%d.%d.%d date, %d:%d:%d time", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace lorix
