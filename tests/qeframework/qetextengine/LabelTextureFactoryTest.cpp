#include "TextTestSupport.h"

#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "support/LogCapture.h"

using VeTest::RGBA8;
using VeTest::TextFixture;

namespace
{
// The texels of a texture, rows bottom first.
std::vector<RGBA8> ReadTexture(const Qe::TexturePtr& texture, int w, int h)
{
    std::vector<RGBA8> texels(size_t(w * h));
    auto& gl = OpenGL::Get();
    texture->Bind(0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    texture->Unbind();
    return texels;
}
} // namespace

class LabelTextures : public TextFixture
{
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        if (!IsSkipped())
            m_factory.Init();
    }
    LabelTextureFactory m_factory;
};

TEST_F(LabelTextures, RendersTheTextCentredOnTheBackground)
{
    const glm::ivec2 size(96, 32);
    const auto texture =
        m_factory.GetLabelTexture("Label", glm::vec4(255, 255, 0, 255), glm::vec4(0, 0, 0.5f, 1),
                                  Style("Regular"), &size, false);
    ASSERT_NE(texture, nullptr);
    const auto texels = ReadTexture(texture, size.x, size.y);
    int yellow = 0;
    int background = 0;
    int minX = size.x, maxX = 0, minY = size.y, maxY = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const RGBA8 t = texels[size_t(y * size.x + x)];
            if (t.r > 200 && t.g > 200 && t.b < 100)
            {
                ++yellow;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            background += t.r == 0 && t.g == 0 && std::abs(t.b - 128) <= 1;
            // Every texel is the background, a letter, or a blend of the two.
            EXPECT_NEAR(t.r, t.g, 2);
            EXPECT_LE(t.b, 129);
        }
    EXPECT_GT(yellow, 40);
    EXPECT_GT(background, size.x * size.y / 2);
    EXPECT_NEAR((minX + maxX) / 2.0, size.x / 2.0, 2.5);
    EXPECT_NEAR((minY + maxY) / 2.0, size.y / 2.0, 4.0);
}

TEST_F(LabelTextures, TheCacheIsKeyedByTextAndKeepsAHundred)
{
    const glm::ivec2 size(32, 16);
    const glm::vec4 white(255), black(0, 0, 0, 1);
    const auto first = m_factory.GetLabelTexture("t0", white, black, 0, &size, true);
    const glm::ivec2 other(64, 64);
    EXPECT_EQ(m_factory.GetLabelTexture("t0", glm::vec4(1), glm::vec4(1), 3, &other, false), first);
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (int i = 1; i <= 100; ++i)
        m_factory.GetLabelTexture("t" + std::to_string(i), white, black, 0, &size, true);
#pragma GCC diagnostic pop
    EXPECT_EQ(m_factory.GetCachedCount(), 100u);
    // "t0" went out first; asking again renders anew, while the old texture lives on here.
    const auto again = m_factory.GetLabelTexture("t0", white, black, 0, &size, true);
    EXPECT_NE(again, first);
    EXPECT_NE(first->GetId(), again->GetId());
    EXPECT_EQ(m_factory.GetLabelTexture("t2", white, black, 0, &size, true),
              m_factory.GetLabelTexture("t2", white, white, 0, &size, true));
}

TEST_F(LabelTextures, SizesWithoutPixelsAreRefused)
{
    VeTest::LogCapture log;
    const glm::ivec2 sizes[] = {{0, 10}, {10, -1}, {1 << 20, 4}};
    for (const auto& size : sizes)
        EXPECT_EQ(m_factory.GetLabelTexture("x", glm::vec4(255), glm::vec4(0), 0, &size, false),
                  nullptr);
    EXPECT_EQ(m_factory.GetLabelTexture("x", glm::vec4(255), glm::vec4(0), 0, nullptr, false),
              nullptr);
    EXPECT_TRUE(log.Contains("asks for a texture of 0 x 10 pixels"));
    EXPECT_EQ(m_factory.GetCachedCount(), 0u);
}
