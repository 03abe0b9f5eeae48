#include "qeframework/qescene/ScreenQuad.h"

#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
TEST(ScreenQuad, TextureCoordinatesRunDownwardsFromTheOrigin)
{
    ScreenQuad quad;
    int32_t count = 0;
    std::unique_ptr<float[]> v(quad.GetVertices({0.25f, 0.5f}, {0.5f, 0.25f}, count));
    ASSERT_EQ(count, 4);
    const float expected[16] = {-1, -1, 0.25f, 0.75f, -1, 1,  0.25f, 0.5f,
                                1,  1,  0.75f, 0.5f,  1,  -1, 0.75f, 0.75f};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(v[size_t(i)], expected[i]) << i;
    std::unique_ptr<uint16_t[]> indices(quad.GetIndices(count));
    ASSERT_EQ(count, 6);
    EXPECT_EQ(std::vector<uint16_t>(indices.get(), indices.get() + 6),
              (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(quad.m_textureTransform, glm::vec4(0.0f));
    EXPECT_FALSE(quad.IsValid());
    EXPECT_EQ(quad.GetCollider(), nullptr);
}

TEST(ScreenQuad, CoversTheTargetEvenForAShaderWithoutTextureInputs)
{
    VeTest::EngineScene scene(16, 16);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    ScreenQuad quad;
    quad.Rebuild({0.0f, 0.0f}, {1.0f, 1.0f});
    EXPECT_EQ(quad.m_textureTransform, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    Qe::Shader shader;
    shader.Build(
        "", "plain",
        "#version 450 compatibility\nin vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0.0, "
        "1.0); }\n",
        "#version 450 compatibility\nout vec4 c;\nvoid main() { c = vec4(1.0, 1.0, 0.0, 1.0); }\n");
    shader.Use();
    quad.Draw(&shader);
    for (const VeTest::RGBA8& p : scene.Pixels())
        ASSERT_EQ(p, (VeTest::RGBA8{255, 255, 0, 255}));
    EXPECT_FALSE(CheckGLErrors(true));
}
} // namespace
