// What the decorations draw each frame: the vertex stream they hand the renderer, and the
// arrows and boxes on the software GL held to a CPU reference.
#include "DecoratorTestSupport.h"

#include "geometryrenderer/GeometryPixels.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegl/GLChecks.h"

using namespace DecoratorTest;
using namespace GeometryPixels;

namespace
{
class DecorationsDrawn : public DecoratorFixture
{
};

const glm::ivec4 kArrowColour(255, 160, 40, 255);
const glm::ivec4 kBoxColour(40, 200, 255, 255);
} // namespace

TEST_F(DecorationsDrawn, ArrowsAreAConeAStepAndAShaftAndBoxesTheirEdgesScaledByThePlacement)
{
    m_services->scale = 2.0f;
    m_decorations.PushArrow({0, 0, -1, 1}, {1, 0, -1, 1}, 0.05f, kArrowColour);
    m_decorations.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.04f, kBoxColour);
    m_decorations.SelectArrow({0.5f, 0.01f, -1.0f, 1.0f});
    GeometryRenderer renderer;
    m_decorations.Update(&renderer, 0.016f);

    const auto& v = renderer.GetVertices();
    ASSERT_EQ(v.size(), 4u + 10u + 6u);
    const glm::vec3 h(0.33f, 0.0f, -1.0f);
    const std::vector<std::pair<glm::vec3, float>> cone = {
        {{0, 0, -1}, 0.002f}, {h, 0.175f}, {h, 0.1f}, {{1, 0, -1}, 0.1f}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(glm::distance(v[i].position, cone[i].first), 0.0f, 1e-6f) << i;
        EXPECT_FLOAT_EQ(v[i].size, cone[i].second) << i;
        // Selected in this frame: the selected colour.
        EXPECT_EQ(v[i].GetColour(), glm::ivec4(255)) << i;
    }
    EXPECT_EQ(renderer.GetCylinderIndices().size(), 6u);
    for (size_t i = 4; i < v.size(); ++i)
    {
        EXPECT_FLOAT_EQ(v[i].size, 2.0f * 0.04f * 0.5f) << i;
        EXPECT_EQ(v[i].GetColour(), kBoxColour) << i;
    }

    // The selection is gone in the next frame; hidden decorations draw nothing.
    renderer.Clear(false);
    m_decorations.Update(&renderer, 0.016f);
    ASSERT_EQ(renderer.GetVertices().size(), 20u);
    EXPECT_EQ(renderer.GetVertices()[0].GetColour(), kArrowColour);
    renderer.Clear(false);
    m_decorations.SetIsShowingDecorations(false);
    m_decorations.SelectArrow({0.5f, 0.01f, -1.0f, 1.0f});
    m_decorations.Update(&renderer, 0.016f);
    EXPECT_TRUE(renderer.GetVertices().empty());
    EXPECT_FALSE(m_decorations.GetArrowContainer()[0].isSelected);
}

TEST_F(DecorationsDrawn, AnArrowAndABoxOnTheSoftwareGLMatchTheReference)
{
    VeTest::EngineScene scene{kSize, kSize};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Qe::FBO target;
    ASSERT_EQ(target.Init(kSize, kSize, true, false, true, true), 0);
    Qe::Camera camera = VeTest::FrontCamera();
    GeometryRenderer renderer;
    renderer.LoadShaders();
    const auto drawFrame = [&]
    {
        BindAndClear(target);
        m_decorations.Update(&renderer, 0.016f);
        renderer.DrawStandalone(camera);
        renderer.EndFrame();
    };

    const glm::dvec3 tip(-0.6, 0.35, -1.0), tail(0.7, 0.35, -1.0);
    const double radius = 0.1;
    m_decorations.PushArrow(glm::vec4(glm::vec3(tip), 1.0f), glm::vec4(glm::vec3(tail), 1.0f),
                            float(radius), kArrowColour);
    const glm::dvec2 lo(-0.7, -0.8), hi(0.7, -0.2);
    const double edgeRadius = 0.2; // drawn as lines of half-width 0.1
    m_decorations.PushBox({float(lo.x), float(lo.y), -1.0f, 1.0f},
                          {float(hi.x), float(hi.y), -1.0f, 1.0f}, float(edgeRadius), kBoxColour);

    // A selected arrow is drawn in white for one frame.
    m_decorations.SelectArrow(glm::vec4(glm::vec3((tip + tail) * 0.5), 1.0f));
    drawFrame();
    const glm::dvec2 shaftCentre = ToPixel({0.3, tip.y, -1.0});
    target.BindForRead();
    const VeTest::RGBA8 white = VeTest::ReadPixel(int(shaftCentre.x), int(shaftCentre.y));
    EXPECT_GT(int(white.r), 240);
    EXPECT_GT(int(white.b), 240);
    drawFrame();

    const glm::dvec2 a = ToPixel(tip), b = ToPixel(tail);
    const glm::dvec2 h = ToPixel(tip + 0.33 * (tail - tip));
    const double w = radius * 32.0, head = 1.75 * w, line = 0.5 * edgeRadius * 32.0;
    const glm::dvec2 boxLo = ToPixel({lo.x, lo.y, -1.0}), boxHi = ToPixel({hi.x, hi.y, -1.0});
    // The distance of a pixel position from the box's outline, in pixels.
    const auto fromOutline = [&](glm::dvec2 p)
    {
        const glm::dvec2 c = glm::clamp(p, boxLo, boxHi);
        const bool in = c == p;
        const double inside =
            std::min({p.x - boxLo.x, boxHi.x - p.x, p.y - boxLo.y, boxHi.y - p.y});
        return in ? inside : glm::length(p - c);
    };
    const int inside = Compare(
        target,
        [&](int x, int y) -> Expected
        {
            const glm::dvec2 p(x + 0.5, y + 0.5);
            if (p.y > 32.0) // the arrow, in the upper half
            {
                if (p.x < a.x - 1.5 || p.x > b.x + 1.5 || std::abs(p.y - a.y) > head + 1.5)
                    return Out();
                if (p.x < h.x + 1.5 || p.x > b.x - 1.0)
                    return Rim(); // the cone, the step and the ends are measured below
                const double across = std::abs(p.y - a.y) / w;
                if (across * w > w + 1.0)
                    return Out();
                if (across > 0.6 - 0.75 / w)
                    return Rim();
                const double shade = 0.6 + 0.4 * std::sqrt(1.0 - across * across);
                return In(Stored(LinearColour(glm::ivec3(kArrowColour)) * shade));
            }
            const Expected::Region solid =
                Around(x, y, [&](glm::dvec2 q) { return fromOutline(q) < 0.6 * line; });
            if (solid == Expected::Inside)
                return In(glm::dvec3(glm::ivec3(kBoxColour)));
            const Expected::Region touched =
                Around(x, y, [&](glm::dvec2 q) { return fromOutline(q) < line + 1.5; });
            return touched == Expected::Outside ? Out() : Rim();
        },
        2.5, 1.0);
    EXPECT_GT(inside, 150);

    // The head is wider than the shaft, and narrows to a point at the tip.
    target.BindForRead();
    const auto covered = [](int x)
    {
        int count = 0;
        for (int y = 33; y < kSize; ++y)
            count += VeTest::ReadPixel(x, y).r > 60;
        return count;
    };
    const int atHeadBase = covered(int(h.x) - 1), atShaft = covered(int((h.x + b.x) / 2)),
              nearTip = covered(int(a.x) + 1);
    EXPECT_NEAR(atShaft, 2 * w, 2.0);
    EXPECT_GT(atHeadBase, atShaft + 3);
    EXPECT_LT(nearTip, atShaft);
    EXPECT_FALSE(CheckGLErrors(true));
}
