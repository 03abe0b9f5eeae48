#include "foundation/voxels/octreedriver/MaskTestUtil.h"
#include "support/LogCapture.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

using namespace MaskTest;

namespace
{
const std::vector<int> kLeaves = {1, 2, 3, 4, 5, 6, 7, 8};

class MaskEdit : public MaskFixture
{
protected:
    // Applies the stroke on the GPU and to the CPU copy of every leaf, then compares.
    void ExpectStroke(const Brush& b, const char* what)
    {
        Stroke(b, kLeaves);
        for (int leaf : kLeaves)
        {
            ApplyBrush(m_expected[size_t(leaf)], glm::ivec3(kSide), LeafBox(leaf), m_volume, b);
            EXPECT_EQ(Mismatches(Node(leaf), m_expected[size_t(leaf)]), 0u)
                << what << ", leaf " << leaf;
        }
    }
    void ExpectLeaves(const char* what)
    {
        for (int leaf : kLeaves)
            EXPECT_EQ(Mismatches(Node(leaf), m_expected[size_t(leaf)]), 0u)
                << what << ", leaf " << leaf;
    }
    void Replace(uint16_t from, uint16_t to)
    {
        for (auto& leaf : m_expected)
            std::replace(leaf.begin(), leaf.end(), from, to);
    }
    // One frame of edits in every leaf, then the end of the frame.
    void Frame()
    {
        EditFrame(kLeaves);
        m_driver.OnDrawFinish();
    }

    std::vector<std::vector<uint16_t>> m_expected =
        std::vector<std::vector<uint16_t>>(9, std::vector<uint16_t>(size_t(kSide* kSide* kSide)));
};
} // namespace

// Strokes of every kind, one after the other on the same mask, give the voxels a CPU
// rasterisation of the same strokes gives.
TEST_F(MaskEdit, StrokesMatchTheirRasterisation)
{
    Brush sphere;
    sphere.position = glm::vec3(1.25f, -2.5f, 3.1f);
    sphere.radius = 5.3f;
    sphere.id = 7;
    ExpectStroke(sphere, "sphere");

    Brush cube;
    cube.type = 1;
    cube.position = glm::vec3(-3.2f, 4.1f, -0.6f);
    cube.radius = 4.2f;
    cube.rotation = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.3f, 0.2f, 1.0f));
    cube.id = 9;
    ExpectStroke(cube, "turned cube");

    Brush erase;
    erase.position = glm::vec3(2.0f, -2.0f, 3.0f);
    erase.radius = 3.1f;
    erase.erase = true;
    ExpectStroke(erase, "erase");

    Brush current = cube;
    current.erase = true;
    current.editCurrent = true;
    current.id = 9;
    current.position = glm::vec3(-1.0f, 1.0f, 0.4f);
    current.radius = 9.7f;
    current.type = 0;
    ExpectStroke(current, "erase only the current ID");

    Brush flat;
    flat.position = glm::vec3(0.3f, 0.2f, 0.7f);
    flat.radius = 11.4f;
    flat.flatScale = 3.0f;
    flat.id = 12;
    ExpectStroke(flat, "flat stroke");

    Brush repaint;
    repaint.position = glm::vec3(-0.4f, 0.9f, 1.3f);
    repaint.radius = 12.6f;
    repaint.id = 4;
    repaint.editPainted = true;
    ExpectStroke(repaint, "repaint painted voxels only");
}

// Hover, merge and delete picks: the probe answers in the first block reached; the pair
// or the clear reaches every block in the next frame.
TEST_F(MaskEdit, MergeAndDeletePicks)
{
    VeTest::LogCapture log;
    Brush a;
    a.position = glm::vec3(-8.3f, -7.6f, -8.1f);
    a.radius = 4.4f;
    a.id = 3;
    ExpectStroke(a, "first object");
    Brush b;
    b.position = glm::vec3(7.7f, 8.2f, 8.4f);
    b.radius = 4.4f;
    b.id = 5;
    ExpectStroke(b, "second object");

    // Hovering nothing: 0.
    m_dvr.RequestProbe(glm::vec3(8.0f, -8.0f, 0.0f), 2.0f, 0);
    Frame();
    EXPECT_EQ(m_dvr.GetProbedMaskID(), 0);
    // A merge probe with nothing hovered ends without logging.
    m_dvr.RequestProbe(b.position, 2.0f, 1);
    Frame();
    EXPECT_FALSE(m_dvr.GetIdEditLatched());
    EXPECT_FALSE(log.Contains("MERGE"));

    m_dvr.RequestProbe(a.position, 2.0f, 0);
    Frame();
    EXPECT_EQ(m_dvr.GetProbedMaskID(), 3);
    // The same ID again is no pair.
    m_dvr.RequestProbe(a.position, 2.0f, 1);
    EditFrame(kLeaves);
    EXPECT_FALSE(m_dvr.GetIdEditLatched());
    m_driver.OnDrawFinish();

    m_dvr.RequestProbe(b.position, 2.0f, 1);
    EditFrame(kLeaves);
    EXPECT_TRUE(m_dvr.GetIdEditLatched());
    EXPECT_EQ(m_dvr.GetIdPair(), glm::ivec2(5, 3));
    EXPECT_TRUE(log.Contains("Could not log MERGE; no session is currently running."));
    ExpectLeaves("nothing changes in the frame of the pick");
    m_driver.OnDrawFinish();
    EXPECT_TRUE(m_dvr.GetIdPairMode());
    Frame();
    EXPECT_FALSE(m_dvr.GetIdPairMode());
    Replace(5, 3);
    ExpectLeaves("merged");

    m_dvr.ResetIdPair();
    m_dvr.RequestProbe(b.position, 2.0f, 2);
    EditFrame(kLeaves);
    EXPECT_EQ(m_dvr.GetMaskIDToClear(), 3);
    m_driver.OnDrawFinish();
    Frame();
    EXPECT_EQ(m_dvr.GetMaskIDToClear(), 0);
    Replace(3, 0);
    ExpectLeaves("deleted");
}

// Two IDs under the probe with equal counts: the lower wins.
TEST_F(MaskEdit, ProbeTieGoesToTheLowerID)
{
    Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kSide));
    uint16_t* ids = reinterpret_cast<uint16_t*>(raster.GetData());
    for (int i = 0; i < kSide * kSide * kSide; ++i)
        ids[i] = (i % kSide) < kSide / 2 ? 21 : 17;
    OctreeDriverTestAccess::SetMaskNode(m_driver, 1, raster);
    const BlockBox leaf = LeafBox(1);
    m_dvr.RequestProbe(leaf.Centre(), 20.0f, 0);
    EditFrame({1});
    EXPECT_EQ(m_dvr.GetProbedMaskID(), 17);
}

// Strokes of a peer reach the mask volume as their 84-byte records say, in order:
// paint, merge, clear (a stroke with both the clear and the merge bit clears).
TEST_F(MaskEdit, SharedStrokesApplyToTheMaskVolume)
{
    static_assert(sizeof(MaskStroke) == 84, "the wire record");
    const glm::ivec3 size = m_dvr.GetMaskVolumeSize();
    ASSERT_EQ(size, glm::ivec3(kSide));
    m_dvr.UploadMaskVolume(false);
    std::vector<uint16_t> expected(size_t(size.x * size.y * size.z), 0);

    auto send = [&](const MaskStroke& stroke)
    {
        // Through the wire form and back.
        uint8_t wire[84];
        std::memcpy(wire, &stroke, sizeof(wire));
        MaskStroke received;
        std::memcpy(static_cast<void*>(&received), wire, sizeof(wire));
        m_dvr.QueueStroke(received);
    };
    MaskStroke paint;
    paint.position = glm::vec3(-2.7f, 1.4f, 0.3f);
    paint.radius = 9.1f;
    // The last element of the matrix is the brush type: 0 a sphere.
    paint.cubeRotation[3][3] = 0.0f;
    paint.flags = 6 | MaskStroke::k_paintHidden;
    send(paint);
    MaskStroke cube;
    cube.position = glm::vec3(5.0f, 5.0f, -4.0f);
    cube.radius = 5.5f;
    cube.cubeRotation = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(1, 0, 0));
    cube.cubeRotation[3][3] = 1.0f;
    cube.flags = 8 | MaskStroke::k_paintHidden;
    send(cube);
    OctreeDriverTestAccess::ApplyStrokes(m_driver, m_volume);
    EXPECT_FALSE(m_dvr.HasQueuedStrokes());
    Brush b;
    b.position = paint.position;
    b.radius = paint.radius;
    b.id = 6;
    ApplyBrush(expected, size, m_volume, m_volume, b);
    b.position = cube.position;
    b.radius = cube.radius;
    b.rotation = cube.cubeRotation;
    b.type = 1;
    b.id = 8;
    ApplyBrush(expected, size, m_volume, m_volume, b);
    EXPECT_EQ(Mismatches(m_dvr.ReadMaskVolume(), expected), 0u) << "paint";
    // The local brush is as it was.
    EXPECT_EQ(m_dvr.GetMaskID(), 1);

    MaskStroke merge;
    const uint32_t first = 6;
    std::memcpy(&merge.radius, &first, 4);
    merge.flags = MaskStroke::k_merge | 8;
    send(merge);
    OctreeDriverTestAccess::ApplyStrokes(m_driver, m_volume);
    std::replace(expected.begin(), expected.end(), uint16_t(8), uint16_t(6));
    EXPECT_EQ(Mismatches(m_dvr.ReadMaskVolume(), expected), 0u) << "merge";

    MaskStroke clear;
    clear.flags = MaskStroke::k_clear | MaskStroke::k_merge | 6;
    send(clear);
    OctreeDriverTestAccess::ApplyStrokes(m_driver, m_volume);
    std::replace(expected.begin(), expected.end(), uint16_t(6), uint16_t(0));
    EXPECT_EQ(Mismatches(m_dvr.ReadMaskVolume(), expected), 0u) << "clear";
    // Strokes ask for the statistics again.
    EXPECT_TRUE(m_driver.GetCreateHistogram());
    EXPECT_TRUE(m_driver.GetCountVolume());
}

TEST_F(MaskEdit, RendererSettersFollowTheirRules)
{
    m_dvr.SetMaskVolumeSize(glm::ivec3(5, 8, 9));
    EXPECT_EQ(m_dvr.GetMaskVolumeSize(), glm::ivec3(8, 8, 12));
    m_dvr.SetMaskColor(0x1234, glm::ivec4(10, 20, 30, 40));
    std::vector<uint8_t> texels(256 * 256 * 4);
    m_dvr.GetMaskColorMap()->Bind(0);
    OpenGL::Get().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const size_t at = (size_t(0x12) * 256 + 0x34) * 4;
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + long(at), texels.begin() + long(at) + 4),
              (std::vector<uint8_t>{10, 20, 30, 40}));
    m_dvr.SetIdPairMode(true);
    m_dvr.RequestClearMaskID(4);
    m_dvr.SetIdPairMode(false);
    EXPECT_EQ(m_dvr.GetMaskIDToClear(), 0);
    // A brush far from a block leaves it out; a latched pick leaves out every block.
    m_dvr.SetBrush(glm::vec3(-8.0f), 1.0f, false, 0);
    EXPECT_TRUE(m_dvr.IsOutsideEdit({glm::vec3(0.0f), glm::vec3(16.0f)}));
    EXPECT_FALSE(m_dvr.IsOutsideEdit({glm::vec3(-16.0f), glm::vec3(0.0f)}));
    m_dvr.SetIdEditLatched(true);
    EXPECT_TRUE(m_dvr.IsOutsideEdit({glm::vec3(-16.0f), glm::vec3(0.0f)}));
}
