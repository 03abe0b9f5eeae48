#include "foundation/memorymanagement/MemoryStatus.h"

#include <gtest/gtest.h>
#include <vector>

TEST(MemoryStatus, DescribesThisMachine)
{
    const MemoryStatus s = GetMemoryStatus();
    EXPECT_LE(s.memoryLoad, 100u);
    EXPECT_GT(s.totalPhysical, 64ull << 20);
    EXPECT_LE(s.availablePhysical, s.totalPhysical);
    EXPECT_EQ(s.memoryLoad, (s.totalPhysical - s.availablePhysical) * 100 / s.totalPhysical);
    EXPECT_GE(s.totalPageFile, s.totalPhysical);
    EXPECT_LE(s.availablePageFile, s.totalPageFile);
    EXPECT_GE(s.availablePageFile, s.availablePhysical);
    EXPECT_GT(s.totalVirtual, 0u);
    EXPECT_LE(s.availableVirtual, s.totalVirtual);
    EXPECT_EQ(s.availableExtendedVirtual, 0u);
}

TEST(MemoryStatus, ProcessUsageGrowsWithPrivateMemory)
{
    const uint64_t before = GetProcessMemoryUsage();
    EXPECT_GT(before, 0u);
    std::vector<char> block(64 << 20, 1);
    EXPECT_GE(GetProcessMemoryUsage(), before + (32ull << 20));
    EXPECT_EQ(block[4096], 1);
}
