#include <gtest/gtest.h>

#include "app/core/utc_time.h"

namespace lorix {
namespace {

TEST(UtcTime, LogTextHasNoLeadingZeros) {
    EXPECT_EQ(formatLogDateTime({2001, 3, 5, 14, 7, 9}), "2001.3.5 date, 14:7:9 time");
    EXPECT_EQ(formatLogDateTime({2026, 12, 31, 0, 0, 0}), "2026.12.31 date, 0:0:0 time");
}

TEST(UtcTime, OverrideFixesTheClockUntilCleared) {
    const UtcTime fixed{2001, 3, 5, 14, 7, 9};
    setUtcTimeOverride(fixed);
    EXPECT_EQ(currentUtcTime(), fixed);
    setUtcTimeOverride(std::nullopt);
    const UtcTime now = currentUtcTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.second, 60);
}

}  // namespace
}  // namespace lorix
