#include "foundation/voxels/densevoxel/detail/ScreenGrid.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

TEST(ScreenGrid, IndicesOfTheDefaultGrid)
{
    const std::vector<uint16_t> indices = ScreenGrid::BuildIndices(100, 100);
    EXPECT_EQ(indices.size(), 58806u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 100, 1, 101, 100}));
    EXPECT_EQ(indices.back(), 9998);
    EXPECT_TRUE(ScreenGrid::BuildIndices(1, 100).empty());
}

TEST(ScreenGrid, PlainAndFoveatedGrids)
{
    const std::vector<float> plain = ScreenGrid::BuildGrid(5, 3, 1.0f);
    ASSERT_EQ(plain.size(), 5u * 3u * 4u);
    for (size_t v = 0; v < plain.size(); v += 4)
    {
        EXPECT_NEAR(plain[v], plain[v + 2], 1e-6f); // the regular grid: position = screen
        EXPECT_NEAR(plain[v + 1], plain[v + 3], 1e-6f);
    }
    EXPECT_EQ(plain[0], -1.0f);
    EXPECT_EQ(plain[plain.size() - 4], 1.0f);

    // Foveated: the centre is magnified, the grid coordinate stays, the border widens.
    const std::vector<float> fovea = ScreenGrid::BuildGrid(5, 5, 4.0f);
    const auto vertex = [&](int row, int column) { return &fovea[size_t(row * 5 + column) * 4]; };
    EXPECT_FLOAT_EQ(vertex(2, 3)[2], 0.5f);
    EXPECT_GT(vertex(2, 3)[0], 0.5f);
    EXPECT_FLOAT_EQ(vertex(2, 2)[0], 0.0f);
    EXPECT_FLOAT_EQ(vertex(2, 0)[0], -1.0f - 0.5f); // edge: f = 1, moved out by one step
    EXPECT_FLOAT_EQ(vertex(0, 2)[1], -1.0f - 0.5f);
}

TEST(DenseVoxelRendererState, CutPlanesAndRegion)
{
    DenseVoxelRenderer dvr;
    EXPECT_EQ(dvr.GetCutPlanes()[0], glm::vec4(0, 0, -1, 1000000));
    dvr.SetCutPlane(10, glm::vec4(1));
    EXPECT_EQ(dvr.GetCutPlaneCount(), 0);
    dvr.SetCutPlane(5, glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(dvr.GetCutPlaneCount(), 6);
    dvr.SetCutPlane(3, glm::vec4(0));
    EXPECT_EQ(dvr.GetCutPlaneCount(), 5);
    EXPECT_EQ(dvr.GetCutPlanes()[5], glm::vec4(1, 0, 0, 0)); // the list is not compacted
    dvr.ClearCutPlanes();
    EXPECT_EQ(dvr.GetCutPlaneCount(), 0);

    dvr.SetRoiTransform(glm::vec3(0.25f), glm::vec3(0.75f, 0.5f, 1.0f), false);
    const glm::mat4 inverse = dvr.GetRoiInverseTransform();
    EXPECT_EQ(glm::vec3(inverse * glm::vec4(0.25f, 0.25f, 0.25f, 1)), glm::vec3(0));
    EXPECT_EQ(glm::vec3(inverse * glm::vec4(0.75f, 0.5f, 1.0f, 1)), glm::vec3(1));
    dvr.SetRoiTransform(glm::vec3(0), glm::vec3(0), true);
    EXPECT_EQ(dvr.GetRoiInverseTransform(), glm::mat4(1.0f));
    EXPECT_NE(dvr.GetMaskProofLogger(), nullptr);
}
