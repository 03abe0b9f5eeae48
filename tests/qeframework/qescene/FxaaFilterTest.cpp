#include "qeframework/qescene/FxaaFilter.h"

#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>

namespace
{
class FxaaFilterTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Valid()) << m_scene.Error(); }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    VeTest::EngineScene m_scene{32, 32};
    VeTest::ConfigSandbox m_config;
};

TEST_F(FxaaFilterTest, FollowsTheSetting)
{
    FxaaFilter filter;
    EXPECT_FALSE(filter.IsAnyEnabled());
    ConfigManager::SetBoolVariable("FXAA", false);
    filter.UpdateEnabled();
    EXPECT_FALSE(filter.IsAnyEnabled());
    ConfigManager::SetBoolVariable("FXAA", true);
    filter.UpdateEnabled();
    EXPECT_TRUE(filter.IsAnyEnabled());
}

// A hard black-and-white diagonal: after the pass, pixels along the edge take
// intermediate values, while flat areas keep theirs.
TEST_F(FxaaFilterTest, SoftensAHardEdge)
{
    Qe::FBO image;
    ASSERT_EQ(image.Init(32, 32, false, true, true, false), 0);
    image.Bind();
    auto& gl = OpenGL::Get();
    gl.Viewport(0, 0, 32, 32);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    VeTest::SolidDrawer drawer;
    ASSERT_TRUE(drawer.Valid()) << drawer.Error();
    const float corners[6] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 0.7f};
    drawer.DrawTriangle(corners, 1.0f, 1.0f, 1.0f, 1.0f);
    image.BindForRead();
    auto hard = VeTest::ReadPixels(0, 0, 32, 32);
    int hardMiddle = 0;
    for (const auto& p : hard)
        hardMiddle += (p.r > 20 && p.r < 235) ? 1 : 0;

    ConfigManager::SetBoolVariable("FXAA", true);
    FxaaFilter filter;
    filter.Init();
    filter.UpdateEnabled();
    filter.SetTextureSize({32.0f, 32.0f});
    m_scene.Bind();
    image.BindColorTexture(0);
    GLboolean depthBefore = GL_FALSE;
    gl.DepthMask(GL_TRUE);
    filter.Draw();
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthBefore);
    EXPECT_EQ(depthBefore, GL_TRUE);
    EXPECT_TRUE(gl.IsEnabled(GL_FRAMEBUFFER_SRGB));
    gl.Disable(GL_FRAMEBUFFER_SRGB);

    const auto soft = m_scene.Pixels();
    int softMiddle = 0;
    for (const auto& p : soft)
        softMiddle += (p.r > 20 && p.r < 235) ? 1 : 0;
    EXPECT_GT(softMiddle, hardMiddle + 10) << hardMiddle;
    // Far from the edge nothing changes.
    EXPECT_EQ(soft[2 * 32 + 2], (VeTest::RGBA8{255, 255, 255, 255}));
    EXPECT_EQ(soft[30 * 32 + 30], (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(FxaaFilterTest, DisabledPassesDrawNothing)
{
    ConfigManager::SetBoolVariable("FXAA", false);
    FxaaFilter filter;
    filter.Init();
    filter.UpdateEnabled();
    m_scene.Clear(0.0f, 0.0f, 1.0f, 1.0f);
    filter.Draw();
    EXPECT_EQ(m_scene.Pixel(16, 16), (VeTest::RGBA8{0, 0, 255, 255}));
}
} // namespace
