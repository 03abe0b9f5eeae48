#include "qeframework/qetime/GetMilliseconds.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(GetMilliseconds, AdvancesWithWallTime)
{
    const int64_t a = GetMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int64_t b = GetMilliseconds();
    EXPECT_GE(b - a, 29);
    EXPECT_LT(b - a, 5000);
}

TEST(GetMicroseconds, CountsTheSameClockAThousandTimesFiner)
{
    const int64_t ms0 = GetMilliseconds();
    const int64_t us = GetMicroseconds();
    const int64_t ms1 = GetMilliseconds();
    EXPECT_GE(us / 1000, ms0);
    EXPECT_LE(us / 1000, ms1);
}
