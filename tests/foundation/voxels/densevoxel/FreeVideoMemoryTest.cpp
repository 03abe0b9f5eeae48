#include "foundation/voxels/densevoxel/FreeVideoMemory.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/densevoxel/detail/FreeVideoMemoryDetail.h"
#include "platform/SystemMemory.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/ConfigSandbox.h"
#include "support/gl/VolumeGLScene.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace FreeVideoMemoryDetail;

TEST(FreeVideoMemory, VendorQueries)
{
    unsigned asked = 0;
    // The ATI query writes four values; a one-int target would be overrun.
    auto ati = [&asked](unsigned name, int* v)
    {
        asked = name;
        v[0] = 5000, v[1] = 4000, v[2] = 3000, v[3] = 2000;
    };
    EXPECT_EQ(FromVendor(false, true, ati), 5000);
    EXPECT_EQ(asked, k_atiTextureFreeMemory);
    auto nvx = [&asked](unsigned name, int* v)
    {
        asked = name;
        v[0] = 123456;
    };
    EXPECT_EQ(FromVendor(true, true, nvx), 123456);
    EXPECT_EQ(asked, k_nvxCurrentAvailable);
    EXPECT_EQ(FromVendor(false, false, nvx), -1);
}

TEST(FreeVideoMemory, BudgetLessHeldBytes)
{
    EXPECT_EQ(FromBudget(1024, 0), 1024);
    EXPECT_EQ(FromBudget(1024, 512 * 1024), 512);
    EXPECT_EQ(FromBudget(1024, 4096 * 1024), 0);
    EXPECT_EQ(FromBudget(int64_t(1) << 40, 0), INT32_MAX);
}

TEST(FreeVideoMemory, SoftwareBudgetFollowsTheMachineAtTheShippedValue)
{
    constexpr uint64_t GiB = uint64_t(1) << 30;
    constexpr int64_t shipped = k_shippedSoftwareBudgetKB;
    struct Case
    {
        int64_t settingKB;
        uint64_t physicalBytes;
        int64_t expectedKB;
    } const cases[] = {
        {shipped, 23 * GiB, int64_t(23 * GiB / 4 / 1024)}, // a workstation: a quarter
        {shipped, 2 * GiB, shipped},                       // a small machine: the floor
        {shipped, 0, shipped},                             // the system did not answer
        {1024, 23 * GiB, 1024},                            // the user's own, lower
        {shipped + 1, 23 * GiB, shipped + 1},              // and higher
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoftwareBudgetKB(c.settingKB, c.physicalBytes), c.expectedKB)
            << c.settingKB << " KiB set, " << c.physicalBytes << " bytes";
}

TEST(FreeVideoMemory, ShippedSettingMeansTheMachinesBudget)
{
    VeTest::ConfigSandbox config;
    EXPECT_EQ(ConfigManager::GetIntVariable("softwareVideoMemoryKB"), k_shippedSoftwareBudgetKB);
    Platform::SystemMemoryInfo memory;
    ASSERT_TRUE(Platform::QuerySystemMemory(memory));
    EXPECT_EQ(SoftwareVideoMemoryBudgetKB(),
              std::max<int64_t>(k_shippedSoftwareBudgetKB, int64_t(memory.totalPhysical / 4096)));
    ConfigManager::SetIntVariable("softwareVideoMemoryKB", 4096);
    EXPECT_EQ(SoftwareVideoMemoryBudgetKB(), 4096);
}

TEST(FreeVideoMemory, SoftwareRendererFollowsTheVoxelTextures)
{
    VeTest::VolumeGLScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    if (CheckExtension("GL_NVX_gpu_memory_info") || CheckExtension("GL_ATI_meminfo"))
        GTEST_SKIP() << "the driver reports its own free memory";
    ConfigManager::SetIntVariable("softwareVideoMemoryKB", 4096);
    const int32_t before = QueryFreeVideoMemoryKB();
    {
        VoxelTexture3D block;
        block.InitEmpty();
        block.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(32, 32, 32))); // 64 KiB
        VoxelTexture3D sharing = block;
        EXPECT_EQ(QueryFreeVideoMemoryKB(), before - 64);
        sharing.ResetToPlaceholder(); // both copies now hold the placeholder
        EXPECT_EQ(QueryFreeVideoMemoryKB(), before);
        block.Upload(Raster::ConstructEmpty(Raster::R8, glm::ivec3(64, 64, 64))); // 256 KiB
        EXPECT_EQ(QueryFreeVideoMemoryKB(), before - 256);
    }
    EXPECT_EQ(QueryFreeVideoMemoryKB(), before);
}
