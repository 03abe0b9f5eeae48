#include "foundation/voxels/readers/combined/CombinedVolumeReader.h"
#include "core/Core.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace OctreeTest;

namespace
{
// Project A: 32-cubed, 16-bit, one channel, one frame, centred on the origin. Project B:
// the same size, 8-bit, two channels, two frames, moved +16 along x.
class CombinedVolumeReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_a.size = glm::ivec3(32);
        m_b = m_a;
        m_b.dataType = ProjectIO::UINT8;
        m_b.channels = ProjectIO::TwoChannels;
        m_b.frames = 2;
        Convert(m_dirA.Path(), m_a, glm::ivec3(16), 1).Close();
        Convert(m_dirB.Path(), m_b, glm::ivec3(16), 1).Close();
        m_inputA = {m_dirA.Path() / "volume" / "volume.veg", Placement(glm::vec3(32))};
        m_inputB = {m_dirB.Path() / "volume" / "volume.veg", Placement(glm::vec3(32))};
        for (CombinedVolumeReader::Input* in : {&m_inputA, &m_inputB})
        {
            in->transformation.SetPosition({0, 0, 0});
            in->transformation.SetScale(1.0f);
        }
        m_inputB.transformation.SetPosition({16, 0, 0});
    }

    // The source voxel at project-local position q (voxels from the box centre), or 0
    // outside the box (its boundary included).
    static uint32_t Expected(const Source& s, const glm::vec3& q, int frame, int channel)
    {
        const glm::vec3 v = q + 16.0f;
        if (!(glm::all(glm::greaterThan(q, glm::vec3(-16))) &&
              glm::all(glm::lessThan(q, glm::vec3(16)))))
            return 0;
        return s.At(int(v.x), int(v.y), int(v.z), frame, channel);
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_dirA, m_dirB;
    Source m_a, m_b;
    CombinedVolumeReader::Input m_inputA, m_inputB;
};

uint32_t Element(const Raster& r, int x, int y, int z, int channel)
{
    const int channels = int(r.GetBytesPerVoxel() / 2);
    uint16_t v;
    std::memcpy(&v, r.GetScanLinePtr(y, z, true) + (x * channels + channel) * 2, 2);
    return v;
}
} // namespace

TEST_F(CombinedVolumeReaderTest, ChannelsSideBySideOrStitched)
{
    CombinedVolumeReader reader(m_inputA, m_inputB);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(int(reader.GetChannelsCount()), 3);
    EXPECT_EQ(reader.GetFrameCount(), 2);
    EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
    // Half-voxel steps: odd output voxels sit at voxel centres of both projects.
    const float diagonal = glm::length(glm::vec3(48, 32, 32));
    reader.SetSampleMagnitude(2.0f * diagonal);
    const glm::ivec3 size = reader.GetSize();
    EXPECT_NEAR(size.x, 96, 1);
    EXPECT_NEAR(size.y, 64, 1);

    const glm::ivec3 offset(20, 30, 30), box(60, 5, 5);
    for (bool stitch : {false, true})
    {
        reader.SetStitchMode(stitch);
        EXPECT_EQ(int(reader.GetChannelsCount()), stitch ? 2 : 3);
        const Raster r = reader.ReadBlock(offset, box, 0);
        ASSERT_TRUE(r.Valid());
        for (int z = 1; z < box.z; z += 2)
            for (int y = 1; y < box.y; y += 2)
                for (int x = 1; x < box.x; x += 2)
                {
                    const glm::vec3 p =
                        glm::vec3(-16) + glm::vec3(glm::ivec3(x, y, z) + offset) * 0.5f;
                    const uint32_t a = Expected(m_a, p, 0, 0);
                    const uint32_t b0 = Expected(m_b, p - glm::vec3(16, 0, 0), 0, 0);
                    const uint32_t b1 = Expected(m_b, p - glm::vec3(16, 0, 0), 0, 1);
                    if (stitch)
                    {
                        EXPECT_EQ(Element(r, x, y, z, 0), std::max(a, b0)) << x;
                        EXPECT_EQ(Element(r, x, y, z, 1), b1) << x;
                    }
                    else
                    {
                        EXPECT_EQ(Element(r, x, y, z, 0), a) << x;
                        EXPECT_EQ(Element(r, x, y, z, 1), b0) << x; // 8-bit, not rescaled
                        EXPECT_EQ(Element(r, x, y, z, 2), b1) << x;
                    }
                }
    }
}

TEST_F(CombinedVolumeReaderTest, AShorterProjectRepeatsItsLastFrame)
{
    CombinedVolumeReader reader(m_inputA, m_inputB);
    reader.SetSampleMagnitude(2.0f * glm::length(glm::vec3(48, 32, 32)));
    const glm::ivec3 offset(20, 30, 30), box(40, 3, 3);
    const Raster last = reader.ReadBlock(offset, box, 0);
    const Raster later = reader.ReadBlock(offset, box, 1);
    for (int x = 1; x < box.x; x += 2)
    {
        EXPECT_EQ(Element(later, x, 1, 1, 0), Element(last, x, 1, 1, 0)) << x;
        const glm::vec3 p = glm::vec3(-16) + glm::vec3(glm::ivec3(x, 1, 1) + offset) * 0.5f;
        EXPECT_EQ(Element(later, x, 1, 1, 1), Expected(m_b, p - glm::vec3(16, 0, 0), 1, 0)) << x;
    }
}

TEST_F(CombinedVolumeReaderTest, HalvingTheMagnitudeHalvesTheSize)
{
    CombinedVolumeReader reader(m_inputA, m_inputB);
    const float m = reader.GetSampleMagnitude();
    EXPECT_NEAR(m, glm::length(glm::vec3(32)), 1e-3f);
    const glm::ivec3 full = reader.GetSize();
    reader.SetSampleMagnitude(m / 2);
    const glm::ivec3 half = reader.GetSize();
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(half[a], full[a] / 2, 1) << a;
}

TEST_F(CombinedVolumeReaderTest, WithoutProjectsTheVolumeIsEmpty)
{
    VeTest::LogCapture log;
    Core core;
    CombinedVolumeReader fromCore(&core);
    EXPECT_EQ(fromCore.GetSize(), glm::ivec3(0));
    EXPECT_TRUE(log.Contains("bound and an attached project"));
    CombinedVolumeReader missing({m_dirA.Path() / "absent.veg", {}}, m_inputB);
    EXPECT_EQ(missing.GetSize(), glm::ivec3(0));
    EXPECT_EQ(missing.GetFrameCount(), 0);
}
