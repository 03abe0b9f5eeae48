// The per-tile passes on the GPU against the scripts' scipy references, and the GPU climb
// against the CPU climb.
#include "foundation/voxels/autoannotation/autocounting/DistanceFieldFilter.h"
#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"
#include "foundation/voxels/autoannotation/autocounting/SeparableConvolution.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCountingTestSupport.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "support/FileContents.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/gl/VolumeGLScene.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

using AutoCountingTest::At;
using AutoCountingTest::RasterOfBytes;

namespace
{
class AutoCountingKernels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
    }

    static std::shared_ptr<VoxelTexture3D> TextureOf(const Raster& raster)
    {
        auto texture = std::make_shared<VoxelTexture3D>();
        texture->InitEmpty();
        texture->Upload(raster);
        return texture;
    }

    // The distance field of an 8-bit tile, as the counter runs it after the smoothing.
    static std::shared_ptr<Raster> Field(const Raster& tile, const glm::vec3& voxelSize,
                                         float threshold)
    {
        auto raster = std::make_shared<Raster>(tile);
        *raster = Raster::ConstructEmpty(tile);
        std::memcpy(raster->GetData(), tile.GetData(), tile.GetDataSize());
        DistanceFieldFilter filter(voxelSize, threshold);
        filter.SetTexture(TextureOf(*raster));
        filter.SetRaster(raster);
        return filter.Apply();
    }

    VeTest::VolumeGLScene m_scene{8, 8};
};

const glm::ivec3 kNoiseSize(24, 20, 16);
const glm::ivec3 kCellsSize(48, 40, 32);
} // namespace

TEST(AutoCountingSizes, KernelsAndPropagationStrides)
{
    EXPECT_EQ(SeparableConvolution::KernelInNodeVoxels(glm::vec3(4.0f), glm::vec3(1.0f)),
              glm::ivec3(5));
    EXPECT_EQ(SeparableConvolution::KernelInNodeVoxels(glm::vec3(5.0f), glm::vec3(1.0f)),
              glm::ivec3(5));
    EXPECT_EQ(SeparableConvolution::KernelInNodeVoxels(glm::vec3(1.0f), glm::vec3(2.0f)),
              glm::ivec3(1));
    EXPECT_EQ(SeparableConvolution::KernelInNodeVoxels(glm::vec3(10.0f), glm::vec3(2, 2, 1)),
              glm::ivec3(5, 5, 11));
    const std::vector<glm::ivec3> cube = DistanceFieldFilter::PassStrides(glm::ivec3(64));
    ASSERT_EQ(cube.size(), 6u);
    EXPECT_EQ(cube.front(), glm::ivec3(32));
    EXPECT_EQ(cube.back(), glm::ivec3(1));
    const std::vector<glm::ivec3> flat = DistanceFieldFilter::PassStrides({256, 256, 8});
    ASSERT_EQ(flat.size(), 8u);
    EXPECT_EQ(flat[6], glm::ivec3(2, 2, 1));
    EXPECT_EQ(flat[7], glm::ivec3(1));
    EXPECT_TRUE(DistanceFieldFilter::PassStrides(glm::ivec3(1)).empty());
    EXPECT_EQ(PeakClimber::Spacing(glm::vec3(10.0f), glm::vec3(4.0f)), glm::ivec3(2));
    EXPECT_EQ(PeakClimber::Spacing(glm::vec3(1.0f), glm::vec3(4.0f)), glm::ivec3(1));
}

TEST_F(AutoCountingKernels, TheSmoothingIsScipysGaussianFilterAlongEachAxis)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "kernel_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const Raster noise = RasterOfBytes(VeTest::FileBytes(reference.File("noise.u8")), kNoiseSize);
    const Raster expected =
        RasterOfBytes(VeTest::FileBytes(reference.File("smoothed.u8")), kNoiseSize);

    // The node texture is the noise itself; the tile is all of it.
    std::shared_ptr<VoxelTexture3D> node = TextureOf(noise);
    SeparableConvolution convolution(glm::vec3(1.0f), 0.5f);
    convolution.SetKernel(glm::vec3(5.0f));
    convolution.SetChannel(0);
    convolution.SetRegion(glm::ivec3(0), kNoiseSize, glm::vec3(1.0f));
    convolution.SetInputTexture(node.get());
    auto output = std::make_shared<VoxelTexture3D>();
    output->InitEmpty();
    convolution.SetOutputTexture(output);
    const std::shared_ptr<Raster> smoothed = convolution.Apply();
    ASSERT_TRUE(smoothed && smoothed->Valid());
    ASSERT_EQ(smoothed->GetSize(), kNoiseSize);
    EXPECT_EQ(output->GetSize(), kNoiseSize);
    int worst = 0;
    for (int z = 0; z < kNoiseSize.z; ++z)
        for (int y = 0; y < kNoiseSize.y; ++y)
            for (int x = 0; x < kNoiseSize.x; ++x)
                worst = std::max(
                    worst, std::abs(int(At(*smoothed, x, y, z)) - int(At(expected, x, y, z))));
    // Float weights and per-pass rounding may land one step apart.
    EXPECT_LE(worst, 1);

    // A window inside the node reads its neighbours beyond the window, not repeated borders.
    convolution.SetRegion(glm::ivec3(4, 4, 4), glm::ivec3(8), glm::vec3(1.0f));
    output = std::make_shared<VoxelTexture3D>();
    output->InitEmpty();
    convolution.SetInputTexture(node.get());
    convolution.SetOutputTexture(output);
    const std::shared_ptr<Raster> window = convolution.Apply();
    ASSERT_TRUE(window && window->Valid());
    // Along x the first pass equals the whole volume's; y and z then see only the window,
    // so compare where the window's y and z borders are far from the voxel.
    EXPECT_LE(std::abs(int(At(*window, 0, 4, 4)) - int(At(expected, 4, 8, 8))), 3);
}

TEST_F(AutoCountingKernels, TheDistanceFieldIsScipysEuclideanDistanceTransform)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "kernel_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const Raster cells = RasterOfBytes(VeTest::FileBytes(reference.File("cells.u8")), kCellsSize);
    const Raster expected =
        RasterOfBytes(VeTest::FileBytes(reference.File("field.u8")), kCellsSize);
    const std::shared_ptr<Raster> field = Field(cells, glm::vec3(1.0f, 1.0f, 1.5f), 0.5f);
    ASSERT_TRUE(field);
    int exact = 0, worst = 0, total = 0;
    for (int z = 0; z < kCellsSize.z; ++z)
        for (int y = 0; y < kCellsSize.y; ++y)
            for (int x = 0; x < kCellsSize.x; ++x)
            {
                const int e = At(expected, x, y, z), g = At(*field, x, y, z);
                // Inside and outside agree exactly.
                ASSERT_EQ(e >= 128, g >= 128) << x << " " << y << " " << z;
                ASSERT_EQ(e == 0, g == 0) << x << " " << y << " " << z;
                total += e >= 128;
                exact += e >= 128 && e == g;
                worst = std::max(worst, std::abs(e - g));
            }
    // Jump flooding misses the exact nearest voxel rarely, and then by little.
    EXPECT_GE(double(exact), 0.97 * total);
    EXPECT_LE(worst, 2);
}

TEST_F(AutoCountingKernels, GpuAndCpuClimbersEndOnTheSamePeaks)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "kernel_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const Raster cells = RasterOfBytes(VeTest::FileBytes(reference.File("cells.u8")), kCellsSize);
    const glm::vec3 voxel(1.0f, 1.0f, 1.5f), centre(3.0f, -2.0f, 7.0f), scale(1.0f);
    std::shared_ptr<Raster> field = Field(cells, voxel, 0.5f);
    ASSERT_TRUE(field);

    // A kernel of 6 voxels: seeds 6 apart, 8 x 7 x 6 of them.
    PeakClimber cpu(voxel, glm::vec3(6.0f));
    const std::vector<glm::vec3> ends = cpu.ClimbOnCpu(*field, centre, scale);
    ASSERT_FALSE(ends.empty());
    const std::vector<glm::vec3> merged = cpu.MergePoints(ends);
    PeakClimber gpu(voxel, glm::vec3(6.0f));
    gpu.SetInputs(TextureOf(*field), field, centre, scale);
    const std::vector<glm::vec3> onGpu = gpu.ClimbOnGpu();
    ASSERT_EQ(onGpu.size(), merged.size());
    for (const glm::vec3& p : merged)
    {
        float nearest = 1e9f;
        for (const glm::vec3& q : onGpu)
            nearest = std::min(nearest, glm::distance(p, q));
        EXPECT_LT(nearest, 1e-4f);
    }
    // The balls wholly inside the tile are found at their centres: (30, 22, 16) of radius 9
    // lies at voxel centre (30.5 - 24, 22.5 - 20, (16.5 - 16) x 1.5) + centre.
    const glm::vec3 ball =
        (glm::vec3(30.5f, 22.5f, 16.5f) - glm::vec3(24, 20, 16)) * voxel + centre;
    float nearest = 1e9f;
    for (const glm::vec3& q : onGpu)
        nearest = std::min(nearest, glm::distance(q, ball));
    EXPECT_LE(nearest, 1.0f);
}

// The CPU loop a software renderer climbs with gives the compute program's points, in its
// order: the same cells come out of the merge. A kernel wider than the GPU's window limit
// (10 voxels) climbs with the limited window, as the program does.
TEST_F(AutoCountingKernels, TheClimbAsOnTheGpuGivesTheComputeProgramsPoints)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "kernel_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const Raster cells = RasterOfBytes(VeTest::FileBytes(reference.File("cells.u8")), kCellsSize);
    const glm::vec3 voxel(1.0f, 1.0f, 1.5f), centre(3.0f, -2.0f, 7.0f);
    std::shared_ptr<Raster> field = Field(cells, voxel, 0.5f);
    ASSERT_TRUE(field);
    const std::shared_ptr<VoxelTexture3D> texture = TextureOf(*field);
    for (const auto& [kernel, scale] : {std::pair{glm::vec3(6.0f), glm::vec3(1.0f)},
                                        std::pair{glm::vec3(14.0f, 12.0f, 6.0f), glm::vec3(1.0f)},
                                        std::pair{glm::vec3(6.0f), glm::vec3(2.0f, 1.0f, 1.0f)}})
    {
        SCOPED_TRACE(testing::Message() << "kernel " << kernel.x << " " << kernel.y << " "
                                        << kernel.z << ", scale " << scale.x);
        PeakClimber gpu(voxel, kernel), cpu(voxel, kernel);
        gpu.SetInputs(texture, field, centre, scale);
        cpu.SetInputs(nullptr, field, centre, scale);
        const std::vector<glm::vec3> onGpu = gpu.ClimbOnGpu();
        const std::vector<glm::vec3> onCpu = cpu.ClimbOnCpuAsOnGpu();
        ASSERT_FALSE(onGpu.empty());
        ASSERT_EQ(onCpu.size(), onGpu.size());
        for (size_t i = 0; i < onGpu.size(); ++i)
            EXPECT_EQ(onCpu[i], onGpu[i]) << i;
        EXPECT_EQ(cpu.GetProgress(), gpu.GetProgress());
    }
    // Without a field there is nothing to climb.
    PeakClimber empty(voxel, glm::vec3(6.0f));
    EXPECT_TRUE(empty.ClimbOnCpuAsOnGpu().empty());
}

TEST(AutoCountingCpuClimb, ClimbersStopAtTheirWindowsPeakAndKeepOnlyCells)
{
    // One bright voxel of 200 in a tile of 12^3, everything else 0: seeds 4 apart (a
    // kernel of 4) whose window holds it walk onto it; the others stand still on 0.
    Raster field = Raster::ConstructEmpty(Raster::R8, glm::ivec3(12));
    field.GetScanLinePtr(5, 6, true)[4] = 200;
    PeakClimber climber(glm::vec3(1.0f), glm::vec3(4.0f));
    const std::vector<glm::vec3> ends = climber.ClimbOnCpu(field, glm::vec3(0.0f), glm::vec3(1.0f));
    ASSERT_FALSE(ends.empty());
    for (const glm::vec3& p : ends)
        EXPECT_EQ(p, glm::vec3(4.5f - 6.0f, 5.5f - 6.0f, 6.5f - 6.0f));
    // The same voxel below 128 is a peak outside any cell: no point.
    field.GetScanLinePtr(5, 6, true)[4] = 100;
    EXPECT_TRUE(climber.ClimbOnCpu(field, glm::vec3(0.0f), glm::vec3(1.0f)).empty());
    // A flat window climbs nowhere: the mean of all its voxels is the seed itself... only
    // where the window is symmetric; the seed at the corner moves to its window's middle.
    Raster flat = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
    std::memset(flat.GetData(), 130, flat.GetDataSize());
    const std::vector<glm::vec3> plateau = PeakClimber(glm::vec3(1.0f), glm::vec3(8.0f))
                                               .ClimbOnCpu(flat, glm::vec3(0.0f), glm::vec3(1.0f));
    ASSERT_EQ(plateau.size(), 1u);
    EXPECT_EQ(plateau[0], glm::vec3(0.5f)); // voxel (2, 2, 2) of a tile of 4
}
