#include "projects/voxelproject/extractionblocks/MaskComputePass.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "support/LogCapture.h"
#include "support/gl/VolumeGLScene.h"

#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <random>
#include <vector>

// The mask pass on real GL against the same classification on the CPU: a voxel is inside
// when its channel lies within the program's threshold, its centre (in the raster box)
// lies in the region, its index in the voxel range, and, for labels, it is in a mask.
namespace
{
// Width 5: not a multiple of the work group's 4, and rows padded in the raster.
const glm::ivec3 kSize(5, 4, 3);
// The raster covers the upper half in x of the volume; the region cuts it inside.
const ExtractionBox kRasterBox{{0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
const ExtractionBox kRegion{{0.6f, 0.1f, 0.0f}, {0.9f, 0.8f, 0.7f}};
const MaskVoxelRange kRange{{-1, -1, 1}, {3, -1, -1}};

class MaskComputePassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        m_program = ShaderCache::Instance().GetComputeProgram("Mask.cs");
        ASSERT_NE(m_program, nullptr);
        ASSERT_TRUE(m_program->IsValid());
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // What the mesh code sets on the program before the pass: the native threshold of the
    // selected channel.
    void Threshold(float low, float high)
    {
        m_program->Use();
        OpenGL::Get().Uniform2f(m_program->GetUniform("u_nativeThreshold").location, low, high);
    }

    static bool InRegionAndRange(glm::ivec3 v)
    {
        const glm::vec3 p =
            glm::mix(kRasterBox.min, kRasterBox.max, (glm::vec3(v) + 0.5f) / glm::vec3(kSize));
        if (glm::any(glm::lessThan(p, kRegion.min)) || glm::any(glm::greaterThan(p, kRegion.max)))
            return false;
        for (int a = 0; a < 3; ++a)
            if ((kRange.min[a] != -1 && v[a] < kRange.min[a]) ||
                (kRange.max[a] != -1 && v[a] > kRange.max[a]))
                return false;
        return true;
    }

    VeTest::VolumeGLScene m_scene;
    Qe::Shader* m_program = nullptr;
};

template <typename F> void ForEachVoxel(F f)
{
    for (int z = 0; z < kSize.z; ++z)
        for (int y = 0; y < kSize.y; ++y)
            for (int x = 0; x < kSize.x; ++x)
                f(glm::ivec3(x, y, z));
}
} // namespace

TEST_F(MaskComputePassTest, ByteModeMarksTheSelectedChannelOfInsideVoxels)
{
    // Two 8-bit channels; channel 1 holds values well away from the threshold 0.5.
    Raster raster = Raster::ConstructEmpty(Raster::RG8, kSize);
    std::mt19937 random(3);
    const uint8_t values[] = {10, 60, 200, 250};
    ForEachVoxel(
        [&](glm::ivec3 v)
        {
            uint8_t* voxel = raster.GetScanLinePtr(v.y, v.z, true) + 2 * v.x;
            voxel[0] = uint8_t(random() % 256);
            voxel[1] = values[random() % 4];
        });
    Raster expected = Raster::ConstructEmpty(raster);
    std::memcpy(expected.GetData(), raster.GetData(), raster.GetDataSize());
    int inside = 0;
    ForEachVoxel(
        [&](glm::ivec3 v)
        {
            uint8_t* voxel = expected.GetScanLinePtr(v.y, v.z, true) + 2 * v.x;
            const bool in = InRegionAndRange(v) && voxel[1] / 255.0f >= 0.5f;
            voxel[1] = in ? 255 : 0;
            inside += in;
        });
    ASSERT_GT(inside, 0);

    Threshold(0.5f, 1.0f);
    RunMaskComputePass(raster, m_program, nullptr, kRange, kRasterBox, kRegion, 1, 1, false, false,
                       false);
    EXPECT_EQ(raster.GetDataType(), Raster::RG8);
    ForEachVoxel(
        [&](glm::ivec3 v)
        {
            const uint8_t* got = raster.GetScanLinePtr(v.y, v.z, true) + 2 * v.x;
            const uint8_t* want = expected.GetScanLinePtr(v.y, v.z, true) + 2 * v.x;
            EXPECT_EQ(got[0], want[0]) << v.x << v.y << v.z; // the other channel unchanged
            EXPECT_EQ(got[1], want[1]) << v.x << v.y << v.z;
        });
}

TEST_F(MaskComputePassTest, LabelModeWritesTheMaskIdOrTheValueOfInsideVoxels)
{
    ConfigManager::SetBoolVariable("positiveMask", true);
    Raster voxels = Raster::ConstructEmpty(Raster::R16, kSize);
    Raster labels = Raster::ConstructEmpty(Raster::R16, kSize);
    std::mt19937 random(5);
    const uint16_t values[] = {1000, 5000, 40000, 60000};
    const auto value = [](Raster& r, glm::ivec3 v) -> uint16_t&
    { return reinterpret_cast<uint16_t*>(r.GetScanLinePtr(v.y, v.z, true))[v.x]; };
    ForEachVoxel(
        [&](glm::ivec3 v)
        {
            value(voxels, v) = values[random() % 4];
            value(labels, v) = uint16_t(random() % 4);
        });
    VoxelTexture3D mask;
    mask.Upload(labels);

    for (const bool cullOnly : {false, true})
    {
        Raster raster = Raster::ConstructEmpty(voxels);
        std::memcpy(raster.GetData(), voxels.GetData(), voxels.GetDataSize());
        Threshold(0.3f, 1.0f);
        RunMaskComputePass(raster, m_program, &mask, kRange, kRasterBox, kRegion, 0, 2, true,
                           cullOnly, true);
        int nonZero = 0;
        ForEachVoxel(
            [&](glm::ivec3 v)
            {
                const uint16_t id = value(labels, v);
                const bool in =
                    InRegionAndRange(v) && value(voxels, v) / 65535.0f >= 0.3f && id != 0;
                const uint16_t want = in ? (cullOnly ? value(voxels, v) : id) : 0;
                EXPECT_EQ(value(raster, v), want) << cullOnly << " " << v.x << v.y << v.z;
                nonZero += want != 0;
            });
        EXPECT_GT(nonZero, 0);
    }
}

TEST_F(MaskComputePassTest, HalfFloatLabelsComeBackAsSixteenBitLabels)
{
    ConfigManager::SetBoolVariable("positiveMask", false);
    Raster raster = Raster::ConstructEmpty(Raster::RHF, kSize);
    // Half-float 1.0 everywhere: every voxel shows.
    ForEachVoxel(
        [&](glm::ivec3 v)
        { reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(v.y, v.z, true))[v.x] = 0x3C00; });
    Threshold(0.5f, 2.0f);
    RunMaskComputePass(raster, m_program, nullptr, MaskVoxelRange{}, kRasterBox,
                       ExtractionBox{{0, 0, 0}, {1, 1, 1}}, 0, 2, true, true, false);
    EXPECT_EQ(raster.GetDataType(), Raster::R16);
    // The value of each voxel in 16-bit steps: 1.0 is 65535.
    ForEachVoxel(
        [&](glm::ivec3 v) {
            EXPECT_EQ(reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(v.y, v.z, true))[v.x],
                      65535);
        });
}

TEST_F(MaskComputePassTest, UnusableInputsAreRefusedAndLeaveTheRasterAlone)
{
    VeTest::LogCapture log;
    Raster r8 = Raster::ConstructEmpty(Raster::RG8, kSize);
    std::memset(r8.GetData(), 7, r8.GetDataSize());
    Raster none;
    struct Case
    {
        Raster* raster;
        Qe::Shader* program;
        int bytesPerChannel;
        ExtractionBox region;
        bool splitByID;
        const char* why;
    };
    const ExtractionBox unit{{0, 0, 0}, {1, 1, 1}};
    const Case cases[] = {
        {&none, m_program, 1, unit, false, "holds no voxels"},
        {&r8, nullptr, 1, unit, false, "mask program"},
        {&r8, m_program, 0, unit, false, "bytes per channel"},
        {&r8, m_program, 3, unit, false, "bytes per channel"},
        {&r8, m_program, 1, ExtractionBox{{0.5f, 0, 0}, {0.5f, 1, 1}}, false, "region"},
        {&r8, m_program, 1, unit, true, "16-bit"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        RunMaskComputePass(*c.raster, c.program, nullptr, MaskVoxelRange{}, unit, c.region, 0,
                           c.bytesPerChannel, c.splitByID, false, false);
        EXPECT_TRUE(log.Contains(c.why)) << log.Text();
        EXPECT_TRUE(log.Contains("E: The mask pass is not run")) << log.Text();
    }
    for (uint64_t i = 0; i < r8.GetDataSize(); ++i)
        ASSERT_EQ(r8.GetData()[i], 7);
}
