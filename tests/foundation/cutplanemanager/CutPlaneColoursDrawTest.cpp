// The slot colours as the cut-plane indicators draw them: a band per plane in the
// colour of its slot, on the software GL, held to a CPU reference.
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "geometryrenderer/GeometryRenderer.h"

#include "geometryrenderer/GeometryPixels.h"
#include "qeframework/qegl/GLChecks.h"

using namespace GeometryPixels;

namespace
{
// Slots 0-4 in the left half, 5-9 in the right, from the bottom up.
struct Band
{
    double y;      // centre row, in view units at z = -1
    double x0, x1; // ends
};
Band BandOfSlot(int slot)
{
    const double x0 = slot < 5 ? -0.9 : 0.1;
    return {-0.72 + 0.36 * (slot % 5), x0, x0 + 0.8};
}
constexpr double kHalfWidth = 0.1;
} // namespace

TEST(CutPlaneColoursDrawn, EachPlaneShowsTheColourOfItsSlotAfterAnEarlierPlaneWasRemoved)
{
    VeTest::EngineScene scene{kSize, kSize};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Qe::FBO target;
    ASSERT_EQ(target.Init(kSize, kSize, true, false, true, true), 0);
    BindAndClear(target);
    Qe::Camera camera = VeTest::FrontCamera();

    CutPlaneManager colours;
    colours.MoveColorToBack(2);
    GeometryRenderer renderer;
    renderer.LoadShaders();
    for (int slot = 0; slot < CutPlaneManager::k_slotCount; ++slot)
    {
        const Band band = BandOfSlot(slot);
        const glm::ivec4 colour(colours.GetColor(slot));
        renderer.AddVertex(glm::vec3(float(band.x0), float(band.y), -1.0f), float(kHalfWidth),
                           colour);
        renderer.AddVertex(glm::vec3(float(band.x1), float(band.y), -1.0f), float(kHalfWidth),
                           colour);
        renderer.EmitLines();
    }
    renderer.DrawStandalone(camera);

    const double w = kHalfWidth * 32.0;
    std::array<int, CutPlaneManager::k_slotCount> insideOfSlot{};
    const int inside = Compare(
        target,
        [&](int x, int y) -> Expected
        {
            for (int slot = 0; slot < CutPlaneManager::k_slotCount; ++slot)
            {
                const Band band = BandOfSlot(slot);
                const glm::dvec2 a = ToPixel({band.x0, band.y, -1.0});
                const glm::dvec2 b = ToPixel({band.x1, band.y, -1.0});
                const auto solid = [&](glm::dvec2 p)
                { return p.x > a.x + 1.0 && p.x < b.x - 1.0 && std::abs(p.y - a.y) < 0.6 * w; };
                const auto touched = [&](glm::dvec2 p)
                { return p.x > a.x - 1.5 && p.x < b.x + 1.5 && std::abs(p.y - a.y) < w + 1.5; };
                const Expected::Region region = Around(x, y, solid);
                if (region == Expected::Inside)
                {
                    ++insideOfSlot[size_t(slot)];
                    return In(glm::dvec3(glm::dvec4(colours.GetColor(slot))));
                }
                if (Around(x, y, touched) != Expected::Outside)
                    return Rim();
            }
            return Out();
        },
        1.5, 0.5);
    EXPECT_GT(inside, 200);
    for (int slot = 0; slot < CutPlaneManager::k_slotCount; ++slot)
        EXPECT_GT(insideOfSlot[size_t(slot)], 10) << "slot " << slot;
    EXPECT_FALSE(CheckGLErrors(true));
}
