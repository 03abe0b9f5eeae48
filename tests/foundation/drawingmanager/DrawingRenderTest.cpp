#include "DrawingTestSupport.h"

#include "qeframework/qegl/GLChecks.h"
#include "support/gl/EngineScene.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace DrawingTest;

namespace
{
constexpr int kSize = 64;

// The colour the brush program gives a surface facing the viewer and the sun's side at
// the angle of a normal along +z: the sRGB colour made linear, lit by half the sky and
// the sun.
std::array<double, 3> ExpectedColour(const glm::vec3& srgb, const glm::vec3& normal)
{
    const glm::dvec3 sun = glm::normalize(glm::dvec3(1.0, 0.0, 1.0));
    const double light = 0.5 * 0.8 + 0.5 * std::max(glm::dot(glm::dvec3(normal), sun), 0.0);
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
    {
        const double c = srgb[i] / 255.0;
        const double linear = c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        out[size_t(i)] = linear * light * 255.0;
    }
    return out;
}

// The pixel a point of the view lands on, through FrontCamera's square 90-degree frustum.
glm::dvec2 ToPixel(const glm::dvec3& p)
{
    return (glm::dvec2(p.x, p.y) / -p.z + 1.0) * (kSize / 2.0);
}

// Coverage of the pixel centres by a screen rectangle (the projected face of the brush):
// 1 inside, 0 outside, -1 within a pixel of its edge, where rasterisation may go either way.
int Covered(int x, int y, const glm::dvec2& low, const glm::dvec2& high)
{
    const glm::dvec2 c(x + 0.5, y + 0.5);
    const double inside =
        std::min(std::min(c.x - low.x, high.x - c.x), std::min(c.y - low.y, high.y - c.y));
    return inside > 1.0 ? 1 : inside < -1.0 ? 0 : -1;
}

class DrawingRender : public testing::Test
{
protected:
    void SetUp() override
    {
        m_scene = std::make_unique<VeTest::EngineScene>(kSize, kSize);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        m_drawings = std::make_unique<DrawingManager>();
    }
    void TearDown() override { m_drawings.reset(); }

    // A stroke across the view at depth 1 along x, facing the camera.
    Stroke Across(int brushMode, int points, float width)
    {
        Stroke stroke;
        for (int i = 0; i < points; ++i)
            stroke.push_back(MakeNode(
                {points > 1 ? -0.75f + 1.5f * float(i) / float(points - 1) : 0.0f, 0.0f, -1.0f}, 1,
                brushMode, width));
        return stroke;
    }
    std::vector<VeTest::RGBA8> DrawFrame()
    {
        m_scene->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_drawings->Update(0.0);
        m_drawings->Draw(VeTest::FrontCamera());
        m_drawings->ResetFrameBuffers();
        EXPECT_FALSE(CheckGLErrors(true));
        const std::vector<VeTest::RGBA8> pixels = m_scene->Pixels();
        if (const char* folder = std::getenv("VE_TEST_PICTURES"))
        {
            // A picture to look at: PPM, rows top first.
            std::ofstream out(std::string(folder) + "/" +
                                  testing::UnitTest::GetInstance()->current_test_info()->name() +
                                  ".ppm",
                              std::ios::binary);
            out << "P6 " << kSize << " " << kSize << " 255\n";
            for (int y = kSize - 1; y >= 0; --y)
                for (int x = 0; x < kSize; ++x)
                {
                    const VeTest::RGBA8& p = pixels[size_t(y * kSize + x)];
                    out.put(char(p.r)).put(char(p.g)).put(char(p.b));
                }
        }
        return pixels;
    }
    // Compares the frame with the rectangle's coverage in the expected colour, within 3 of
    // 255 per channel inside and exactly the background outside.
    void ExpectRectangle(const std::vector<VeTest::RGBA8>& pixels, const glm::dvec2& low,
                         const glm::dvec2& high, const std::array<double, 3>& colour)
    {
        int inside = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const VeTest::RGBA8& p = pixels[size_t(y * kSize + x)];
                const int covered = Covered(x, y, low, high);
                if (covered == 1)
                {
                    ++inside;
                    const bool near = std::abs(p.r - colour[0]) <= 3 &&
                                      std::abs(p.g - colour[1]) <= 3 &&
                                      std::abs(p.b - colour[2]) <= 3;
                    if (!near && wrong++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") is " << p;
                }
                else if (covered == 0 && (p.r || p.g || p.b) && wrong++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") outside the stroke is " << p;
            }
        EXPECT_GT(inside, 50);
        EXPECT_EQ(wrong, 0);
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<DrawingManager> m_drawings;
};
} // namespace

TEST_F(DrawingRender, AFlatBrushIsABandAcrossItsOrientationFromFirstPointToLast)
{
    for (int points : {2, 3, 4, 9})
    {
        m_drawings->ClearDrawings(true);
        m_drawings->AddStroke(Across(0, points, 0.25f));
        const auto pixels = DrawFrame();
        SCOPED_TRACE(points);
        ExpectRectangle(pixels, ToPixel({-0.75, -0.125, -1.0}), ToPixel({0.75, 0.125, -1.0}),
                        ExpectedColour({255, 0, 15}, {0, 0, 1}));
    }
}

TEST_F(DrawingRender, ACubeBrushIsATubeWhoseNearSideFacesTheViewer)
{
    m_drawings->AddStroke(Across(1, 6, 0.25f));
    const auto pixels = DrawFrame();
    // The near side stands half the width in front of the stroke.
    ExpectRectangle(pixels, ToPixel({-0.75, -0.125, -0.875}), ToPixel({0.75, 0.125, -0.875}),
                    ExpectedColour({255, 0, 15}, {0, 0, 1}));
}

TEST_F(DrawingRender, AStrokeOfOnePointIsKeptButNotDrawn)
{
    m_drawings->AddStroke(Across(0, 1, 0.25f));
    m_drawings->AddStroke({MakeNode({0.0f, 0.5f, -1.0f}, 2)});
    const auto pixels = DrawFrame();
    for (const VeTest::RGBA8& p : pixels)
        ASSERT_EQ(p, (VeTest::RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(m_drawings->GetLocalUserDrawings()->size(), 2u);
}
