// The region-of-interest tool's arithmetic: the octree cell under the tip against a CPU
// halving, the handle colours, the brush steps, the published stroke's bytes, mask id
// stepping, the menus' numbers and texts, and the supervoxel candidates.
#include "toolchain/tools/roitool/RoiToolRules.h"

#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

using namespace RoiToolRules;

namespace
{
// The cell of `height` halvings by walking the octree's integer cells.
std::pair<glm::vec3, glm::vec3> CellByIndex(const glm::vec3& tip, const glm::vec3& min,
                                            const glm::vec3& max, int height)
{
    const float cells = float(1 << height);
    const glm::vec3 size = (max - min) / cells;
    glm::vec3 index = glm::floor((tip - min) / size);
    // A tip on a cell boundary belongs to the lower cell.
    for (int a = 0; a < 3; ++a)
        if (index[a] > 0.0f && min[a] + index[a] * size[a] == tip[a])
            index[a] -= 1.0f;
    index = glm::clamp(index, glm::vec3(0.0f), glm::vec3(cells - 1.0f));
    return {min + index * size, min + (index + 1.0f) * size};
}
} // namespace

TEST(RoiToolRules, TheOctreeCellIsTheVolumeHalvedTowardTheTip)
{
    const glm::vec3 min(-8.0f, -4.0f, -2.0f);
    const glm::vec3 max(8.0f, 4.0f, 2.0f);
    const glm::vec3 tips[] = {{1.3f, -2.2f, 0.7f},
                              {-7.9f, 3.9f, -1.99f},
                              {0.0f, 0.0f, 0.0f},
                              {4.0f, 2.0f, 1.0f},
                              {7.99f, -3.99f, 1.5f}};
    for (int height : {0, 1, 2, 3, 5})
        for (const glm::vec3& tip : tips)
        {
            const auto [low, high] = OctreeCellBox(tip, min, max, height);
            const auto [expectedLow, expectedHigh] = CellByIndex(tip, min, max, height);
            EXPECT_LT(glm::distance(low, expectedLow), 1e-5f) << height;
            EXPECT_LT(glm::distance(high, expectedHigh), 1e-5f) << height;
            EXPECT_TRUE(glm::all(glm::lessThanEqual(low, tip)) &&
                        glm::all(glm::lessThanEqual(tip, high)));
        }
    // Outside the volume: the cell's size, centred on the origin.
    const auto [low, high] = OctreeCellBox(glm::vec3(20.0f, 0.0f, 0.0f), min, max, 2);
    EXPECT_EQ(low, glm::vec3(-2.0f, -1.0f, -0.5f));
    EXPECT_EQ(high, glm::vec3(2.0f, 1.0f, 0.5f));
}

TEST(RoiToolRules, HandleMarkersGoFromGreenThroughRedToBlue)
{
    EXPECT_EQ(HandleMarkerColor(0.02f), glm::ivec4(25, 235, 15, 255));
    EXPECT_EQ(HandleMarkerColor(0.03f), glm::ivec4(255, 15, 15, 235));
    EXPECT_EQ(HandleMarkerColor(0.1f), glm::ivec4(156, 15, 113, 235));
    const glm::ivec4 far = HandleMarkerColor(0.1999f);
    EXPECT_EQ(far.r, 15);
    EXPECT_EQ(far.b, 254);
}

TEST(RoiToolRules, TheDialAndThePicksGiveTheirSizes)
{
    EXPECT_EQ(DialSteps(15), 1);
    EXPECT_EQ(DialSteps(0), 16);
    EXPECT_FLOAT_EQ(BrushRadius(DialSteps(15)), 0.004f);
    EXPECT_FLOAT_EQ(BrushRadius(DialSteps(0)), 0.064f);
    EXPECT_FLOAT_EQ(PickRadius(0.001f), 4.0f);
    EXPECT_FLOAT_EQ(PickRadius(0.1f), 0.5f);
    EXPECT_FLOAT_EQ(PickRadius(0.0f), 0.5f);
}

TEST(RoiToolRules, AStrokeIsEightyFourBytesWithTheBrushTypeAsAFloat)
{
    StrokeSwitches switches;
    switches.erasing = true;
    switches.blank = true;
    switches.flat = true;
    const uint32_t flags = StrokeFlags(258, switches);
    EXPECT_EQ(flags, 258u | 0x20000u | 0x100000u | 0x800000u);
    StrokeSwitches all{true, true, true, true, true, true};
    EXPECT_EQ(StrokeFlags(65535, all),
              0xFFFFu | 0x10000u | 0x20000u | 0x100000u | 0x200000u | 0x400000u | 0x800000u);

    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 0.0f, 1.0f));
    const MaskStroke cube = PaintStroke({1.0f, 2.0f, 3.0f}, 20.0f, flags, turn, 1);
    const std::string bytes = StrokeBytes(cube);
    ASSERT_EQ(bytes.size(), 84u);
    float last = 0.0f;
    std::memcpy(&last, bytes.data() + 80, 4);
    EXPECT_EQ(last, 1.0f);
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + 16, 4);
    EXPECT_EQ(word, flags);
    float radius = 0.0f;
    std::memcpy(&radius, bytes.data() + 12, 4);
    EXPECT_EQ(radius, 20.0f);
    float m01 = 0.0f;
    std::memcpy(&m01, bytes.data() + 20 + 4, 4);
    EXPECT_FLOAT_EQ(m01, turn[0][1]);
    const MaskStroke sphere = PaintStroke({}, 1.0f, 0u, turn, 0);
    EXPECT_EQ(sphere.cubeRotation[3][3], 0.0f);

    const MaskStroke clear = ClearStroke(7);
    EXPECT_EQ(clear.flags, 0x40000u | 7u);
    EXPECT_EQ(clear.cubeRotation[3][3], 1.0f);

    MaskStroke bad = cube;
    EXPECT_TRUE(IsFiniteStroke(bad));
    bad.cubeRotation[2][1] = std::nanf("");
    EXPECT_FALSE(IsFiniteStroke(bad));
    bad = cube;
    bad.position.y = INFINITY;
    EXPECT_FALSE(IsFiniteStroke(bad));
}

TEST(RoiToolRules, MaskIdsKeepSixteenBitsAndStepAround)
{
    EXPECT_EQ(NextMaskID(65535), 1);
    EXPECT_EQ(NextMaskID(7), 8);
    EXPECT_EQ(PreviousMaskID(1), 65535);
    EXPECT_EQ(PreviousMaskID(0), 65535);
    EXPECT_EQ(PreviousMaskID(300), 299);
    struct Case
    {
        const char* text;
        int expected; // -1: refused
    };
    const Case cases[] = {{"258", 258}, {"0", 0},           {"65535", 65535}, {"65536", -1},
                          {"-1", -1},   {"", -1},           {"12a", -1},      {" 3", -1},
                          {"+4", 4},    {"99999999999", -1}};
    for (const Case& c : cases)
    {
        const std::optional<uint16_t> id = ParseMaskID(c.text);
        if (c.expected < 0)
            EXPECT_FALSE(id.has_value()) << c.text;
        else
            EXPECT_EQ(id.value_or(0), c.expected) << c.text;
    }
    EXPECT_EQ(ParseInt("-2").value_or(0), -2);
}

TEST(RoiToolRules, TheMenusNumbersAndTexts)
{
    EXPECT_EQ(RoiRowName(1), "#1");
    EXPECT_EQ(RoiRowName(-2), "OV#2");
    EXPECT_EQ(RoiRowName(-3), "OV#3");
    EXPECT_EQ(SessionTimeText(5.0), "5s");
    EXPECT_EQ(SessionTimeText(65.0), "1:5");
    EXPECT_EQ(SessionTimeText(3605.0), "1:0:5");
    EXPECT_EQ(SessionTimeText(64.6), "1:5");
    EXPECT_EQ(StripFileNameCharacters("my.mask/Left"), "mymaskLeft");
    EXPECT_EQ(StripFileNameCharacters("a\\b:c*d\"e<f>g|h.i"), "abcdefghi");
    EXPECT_EQ(StripFileNameCharacters("50% \xC2\xB5m"), "50% \xC2\xB5m");
    EXPECT_EQ(Smoothness(12.6f), 12.0f);
    EXPECT_EQ(Smoothness(-3.0f), 0.0f);
    EXPECT_EQ(Smoothness(4.5f), 5.0f);
    EXPECT_EQ(Depth(2.5f), 2.0f);
    EXPECT_EQ(DepthLevels(5, 1.0f), 4);
    EXPECT_EQ(DepthLevels(5, 0.5f), 2);
    EXPECT_EQ(SurfaceDepth(5, 1.0f), 3);
    EXPECT_EQ(MaskColor(0x00302010u, 5), glm::ivec4(0x10, 0x20, 0x30, 255));
    EXPECT_EQ(MaskColor(0u, 25), MaskColor(0u, 1));
    EXPECT_EQ(HexColor({255, 0, 16, 255}), "ff0010ff");
}

TEST(RoiToolRules, TheMapsOpaqueColoursReadAsShownAndHidingFlipsOneBit)
{
    struct Case
    {
        const char* what;
        uint32_t word;
        bool hidden;
    };
    const Case cases[] = {
        {"the colour map's opaque colour", 0xFF00FF7Fu, false},
        {"that colour hidden", 0x7F00FF7Fu, true},
        {"a colour without alpha", 0x0020C0F0u, false},
        {"that colour hidden", 0x8020C0F0u, true},
        {"no colour of its own", 0u, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsMaskHidden(c.word), c.hidden) << c.what;
        // Hiding and showing again gives the word back, the colour untouched between.
        const uint32_t toggled = ToggleMaskHidden(c.word);
        EXPECT_NE(IsMaskHidden(toggled), c.hidden) << c.what;
        EXPECT_EQ(toggled & 0x00FFFFFFu, c.word & 0x00FFFFFFu) << c.what;
        EXPECT_EQ(ToggleMaskHidden(toggled), c.word) << c.what;
    }
}

TEST(RoiToolRules, CandidatesLieStrictlyBetweenTheThresholds)
{
    Raster image = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 2, 1));
    const uint16_t values[] = {10, 11, 12, 50, 99, 100, 101, 0};
    for (int i = 0; i < 8; ++i)
        std::memcpy(image.GetScanLinePtr(i / 4, 0, true) + 2 * (i % 4), &values[i], 2);
    size_t count = 0;
    const Raster marks = SupervoxelCandidates(image, 1, 10.0, 100.0, count);
    EXPECT_EQ(count, 4u);
    const uint8_t expected[] = {0, 1, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(marks.GetScanLinePtr(i / 4, 0, false)[i % 4], expected[i]) << i;
    // Two one-byte channels: either channel inside marks the voxel.
    Raster two = Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 1, 1));
    const uint8_t bytes[] = {5, 200, 5, 5};
    std::memcpy(two.GetScanLinePtr(0, 0, true), bytes, 4);
    const Raster twoMarks = SupervoxelCandidates(two, 2, 100.0, 250.0, count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(twoMarks.GetScanLinePtr(0, 0, false)[0], 1);
}
