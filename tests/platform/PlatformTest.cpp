#include "platform/FileMapping.h"
#include "platform/HighResolutionClock.h"
#include "platform/SystemMemory.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

TEST(HighResolutionClock, IsMonotonicAndMeasuresSleeps)
{
    const int64_t f = Platform::PerformanceFrequency();
    ASSERT_GT(f, 0);
    const int64_t a = Platform::PerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t b = Platform::PerformanceCounter();
    EXPECT_GE((b - a) * 1000 / f, 19);
}

TEST(SystemMemory, ReportsPlausibleFigures)
{
    Platform::SystemMemoryInfo info;
    ASSERT_TRUE(Platform::QuerySystemMemory(info));
    EXPECT_GT(info.totalPhysical, 64ull << 20);
    EXPECT_LE(info.availablePhysical, info.totalPhysical);
    EXPECT_LE(info.availableVirtual, info.totalVirtual);

    const uint64_t before = Platform::QueryProcessPrivateBytes();
    std::vector<char> block(64 << 20, 1);
    const uint64_t after = Platform::QueryProcessPrivateBytes();
    EXPECT_GE(after, before + (32ull << 20));
    EXPECT_EQ(block[12345], 1);
}

TEST(FileMapping, MapsGrowsAndWritesThrough)
{
    VeTest::TempDir dir;
    const auto path = (dir / "map.bin").string();
    {
        Platform::FileMapping map;
        ASSERT_TRUE(map.Create(path, 3 * 4096 + 17));
        EXPECT_EQ(std::filesystem::file_size(path), 3u * 4096 + 17);
        map.Data()[0] = 0xAB;
        map.Data()[3 * 4096 + 16] = 0xCD;
        Platform::FileMapping::ReleaseFromWorkingSet(map.Data() + 10, 5000);
        EXPECT_EQ(map.Data()[0], 0xAB) << "released pages keep their contents";
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 3u * 4096 + 17);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes.back(), 0xCD);
}

TEST(FileMapping, FailsCleanlyOnBadPathOrSize)
{
    VeTest::TempDir dir;
    Platform::FileMapping map;
    const Ve::Status missing = map.Create((dir / "no/such/folder/x.bin").string(), 100);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Code(), ENOENT);
    EXPECT_FALSE(missing.Reason().empty());
    EXPECT_FALSE(map.IsOpen());
    EXPECT_EQ(map.Create((dir / "empty.bin").string(), 0).Code(), EINVAL);
}
