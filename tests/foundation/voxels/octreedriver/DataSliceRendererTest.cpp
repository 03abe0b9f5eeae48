#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "qeframework/qegl/OpenGL.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kSize = 64;

VeTest::RGBA8 At(const std::vector<VeTest::RGBA8>& pixels, float x, float y)
{
    return pixels[size_t(int(y * kSize) * kSize + int(x * kSize))];
}
} // namespace

TEST(DataSliceRenderer, APlaneShowsItsImageBetweenItsCorners)
{
    VeTest::EngineScene scene(kSize, kSize);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Qe::Camera camera = VeTest::FrontCamera();
    DataSliceRenderer slices;
    slices.Init();
    // First corner top left, second top right, third bottom left, 2 units ahead: the
    // square covers the middle half of the view.
    slices.AddVertex({-1, 1, -2}, 0, 0, 0, 0, 0);
    slices.AddVertex({1, 1, -2}, 0, 0, 0, 0, 0);
    slices.AddVertex({-1, -1, -2}, 0, 0, 0, 0, 0);
    slices.SetTexture(VeTest::QuadrantTexture());
    slices.CommitSlices();
    slices.CommitSlices(); // nothing new
    EXPECT_EQ(slices.GetSliceEntryCount(), 3u);
    scene.Bind();
    scene.Clear(0, 0, 0, 1);
    slices.Render(&camera, nullptr);
    const auto pixels = scene.Pixels();                                     // rows from the bottom
    EXPECT_EQ(At(pixels, 0.375f, 0.625f), (VeTest::RGBA8{255, 0, 0, 255})); // top left
    EXPECT_EQ(At(pixels, 0.625f, 0.625f), (VeTest::RGBA8{0, 255, 0, 255})); // top right
    EXPECT_EQ(At(pixels, 0.375f, 0.375f), (VeTest::RGBA8{0, 0, 255, 255})); // bottom left
    EXPECT_EQ(At(pixels, 0.625f, 0.375f), (VeTest::RGBA8{255, 255, 255, 255})); // bottom right
    EXPECT_EQ(At(pixels, 0.1f, 0.5f), (VeTest::RGBA8{0, 0, 0, 255}));           // outside
    EXPECT_EQ(At(pixels, 0.5f, 0.9f), (VeTest::RGBA8{0, 0, 0, 255}));
    EXPECT_TRUE(OpenGL::Get().IsEnabled(GL_CULL_FACE));

    // A plane committed later with another image; the first keeps its own. A trailing
    // incomplete plane is skipped.
    slices.SetTexture(nullptr);
    slices.AddVertex({5, 5, -2}, 0, 0, 0, 0, 0);
    slices.CommitSlices();
    scene.Clear(0, 0, 0, 1);
    slices.Render(&camera, nullptr);
    EXPECT_EQ(At(scene.Pixels(), 0.375f, 0.625f), (VeTest::RGBA8{255, 0, 0, 255}));
    slices.Reset();
    EXPECT_EQ(slices.GetSliceEntryCount(), 0u);
    OpenGL::Get().Disable(GL_CULL_FACE);
    scene.Clear(0, 0, 0, 1);
    slices.Render(&camera, nullptr);
    EXPECT_EQ(At(scene.Pixels(), 0.375f, 0.625f), (VeTest::RGBA8{0, 0, 0, 255}));
    EXPECT_TRUE(OpenGL::Get().IsEnabled(GL_CULL_FACE));
}
