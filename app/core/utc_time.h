// The current UTC date and time, as the log's title lines and automatic record names show it.
#pragma once

#include <optional>
#include <string>

namespace lorix {

struct UtcTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const UtcTime&) const = default;
};

// The system's UTC time, or the override when one is set.
UtcTime currentUtcTime();
// Fixes the time that currentUtcTime answers (for tests and golden transcripts); nullopt
// returns to the system clock.
void setUtcTimeOverride(std::optional<UtcTime> time);

// "%d.%d.%d date, %d:%d:%d time": year, month, day, hour, minute, second, no leading zeros.
std::string formatLogDateTime(const UtcTime& time);

}  // namespace lorix
