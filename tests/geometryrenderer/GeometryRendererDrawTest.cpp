// Every primitive kind drawn on the software GL and held to a CPU reference.
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"

#include "GeometryPixels.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qevr/RenderStatistics.h"
#include "support/LogCapture.h"
#include "support/gl/GLCallCounter.h"

#include <glm/gtc/matrix_transform.hpp>

using namespace GeometryPixels;

namespace
{
class GeometryDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        // The engine draws into sRGB targets: flat colours come out as given.
        ASSERT_EQ(m_target.Init(kSize, kSize, true, false, true, true), 0);
        Clear();
        m_camera = VeTest::FrontCamera();
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }
    void Clear() { BindAndClear(m_target); }
    GeometryRenderer& Renderer(int capacity = 0)
    {
        m_renderer = std::make_unique<GeometryRenderer>(capacity);
        m_renderer->LoadShaders();
        return *m_renderer;
    }
    void Draw() { m_renderer->DrawStandalone(m_camera); }
    // The lit colour of a skeleton surface with view-space normal n (the camera's view is
    // the identity: the sun from (1, 0, 1), the sky from +z).
    static glm::dvec3 Lit(const glm::ivec3& colour, const glm::dvec3& n)
    {
        const glm::dvec3 sun = glm::normalize(glm::dvec3(1, 0, 1));
        const double light = 0.7 * std::max(glm::dot(n, sun), 0.0) + 0.3 * (0.5 + 0.5 * n.z);
        return Stored(LinearColour(colour) * light);
    }

    VeTest::EngineScene m_scene{kSize, kSize};
    Qe::FBO m_target;
    Qe::Camera m_camera;
    std::unique_ptr<GeometryRenderer> m_renderer;
};

// Distance from p to the segment a-b in pixels, and where along it (0 to 1) p lies.
std::pair<double, double> ToSegment(const glm::dvec2& p, const glm::dvec2& a, const glm::dvec2& b)
{
    const glm::dvec2 ab = b - a;
    const double t = glm::dot(p - a, ab) / glm::dot(ab, ab);
    return {glm::length(p - (a + std::clamp(t, 0.0, 1.0) * ab)), t};
}

// Where the eye ray through a pixel meets a sphere first, if it does.
std::optional<glm::dvec3> SphereHit(const glm::dvec3& centre, double radius,
                                    const glm::dvec2& pixel)
{
    const glm::dvec3 d = Ray(pixel);
    const double b = glm::dot(d, centre);
    const double disc = b * b - glm::dot(centre, centre) + radius * radius;
    if (disc < 0.0)
        return std::nullopt;
    return d * (b - std::sqrt(disc));
}

// The quadrant colour of texture coordinates (u, v) inside a quad, with a rim between the
// quadrants and at the quad's edges.
Expected QuadrantAt(const glm::dvec2& uv, double margin)
{
    if (uv.x < -margin || uv.x > 1 + margin || uv.y < -margin || uv.y > 1 + margin)
        return Out();
    if (uv.x < margin || uv.x > 1 - margin || uv.y < margin || uv.y > 1 - margin ||
        std::abs(uv.x - 0.5) < margin || std::abs(uv.y - 0.5) < margin)
        return Rim();
    const bool right = uv.x > 0.5, top = uv.y > 0.5;
    const glm::dvec3 colour = !top ? (right ? glm::dvec3(0, 255, 0) : glm::dvec3(255, 0, 0))
                                   : (right ? glm::dvec3(255) : glm::dvec3(0, 0, 255));
    return In(colour);
}
} // namespace

TEST_F(GeometryDraw, PointsAreDiscsOfTheirRadiusInTheirColour)
{
    GeometryRenderer& r = Renderer();
    const glm::ivec3 colour(200, 60, 20);
    r.AddVertex(glm::vec3(-0.5f, 0.3f, -1.0f), 0.25f, colour);
    r.AddVertex(glm::vec3(0.6f, -0.5f, -2.0f), 0.25f, glm::ivec3(20, 220, 90));
    r.EmitPoints();
    Draw();
    struct Disc
    {
        glm::dvec2 centre;
        double radius;
        glm::ivec3 colour;
    };
    const Disc discs[] = {{ToPixel({-0.5, 0.3, -1.0}), 8.0, colour},
                          {ToPixel({0.6, -0.5, -2.0}), 4.0, {20, 220, 90}}};
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            for (const Disc& d : discs)
            {
                const double at = glm::length(glm::dvec2(x + 0.5, y + 0.5) - d.centre);
                if (at < 0.6 * d.radius - 0.75)
                    return In(Stored(LinearColour(d.colour)));
                if (at < d.radius + 1.0)
                    return Rim();
            }
            return Out();
        },
        2.0);
    EXPECT_GT(inside, 40);
}

TEST_F(GeometryDraw, LinesAreBandsOfTheirHalfWidthAndStripsJoinTheirVertices)
{
    GeometryRenderer& r = Renderer();
    const glm::ivec3 colour(255, 200, 40);
    // One strip of two segments and a separate thin line, at a distance of one.
    r.AddVertex(glm::vec3(-0.8f, -0.6f, -1.0f), 0.15f, colour);
    r.AddVertex(glm::vec3(0.0f, 0.2f, -1.0f), 0.15f, colour);
    r.AddVertex(glm::vec3(0.7f, -0.5f, -1.0f), 0.15f, colour);
    r.EmitLines();
    r.AddVertex(glm::vec3(-0.8f, 0.8f, -1.0f), 0.0001f, colour);
    r.AddVertex(glm::vec3(0.8f, 0.8f, -1.0f), 0.0001f, colour);
    r.EmitLines();
    Draw();
    const glm::dvec2 a = ToPixel({-0.8, -0.6, -1}), b = ToPixel({0, 0.2, -1}),
                     c = ToPixel({0.7, -0.5, -1});
    const double w = 0.15 * 32.0;
    const glm::dvec3 stored = Stored(LinearColour(colour));
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            const glm::dvec2 p(x + 0.5, y + 0.5);
            // The thin line is never narrower than a pixel and a half: not compared here.
            if (std::abs(p.y - ToPixel({0, 0.8, -1}).y) < 3.0)
                return Rim();
            // Where the strip's bands meet, both are drawn.
            if (glm::length(p - b) < w + 1.5)
                return Rim();
            double nearest = 1e9;
            for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, c}})
            {
                const auto [d, t] = ToSegment(p, from, to);
                const double along = t * glm::length(to - from);
                if (d < 0.6 * w - 0.75 && along > 1.0 && along < glm::length(to - from) - 1.0)
                    return In(stored);
                nearest = std::min(nearest, d);
            }
            return nearest < w + 1.0 ? Rim() : Out();
        },
        2.0);
    EXPECT_GT(inside, 100);
    // The thin line still covers a pixel in every column it crosses.
    m_target.BindForRead();
    const int row = int(ToPixel({0, 0.8, -1}).y);
    for (int x = 8; x < 56; ++x)
    {
        const VeTest::RGBA8 above = VeTest::ReadPixel(x, row),
                            below = VeTest::ReadPixel(x, row - 1);
        EXPECT_GT(std::max(above.r, below.r), 150) << x;
    }
}

TEST_F(GeometryDraw, CylindersAreShadedBandsOfTheirRadiusAtEachEnd)
{
    GeometryRenderer& r = Renderer();
    const glm::ivec3 colour(90, 180, 255);
    r.AddVertex(glm::vec3(-0.7f, 0.4f, -1.0f), 0.2f, colour);
    r.AddVertex(glm::vec3(0.7f, 0.4f, -1.0f), 0.2f, colour);
    r.EmitCylinders();
    // Tapered: 0.05 at the left end, 0.15 at the right.
    r.AddVertex(glm::vec3(-0.7f, -0.5f, -1.0f), 0.05f, colour);
    r.AddVertex(glm::vec3(0.7f, -0.5f, -1.0f), 0.15f, colour);
    r.EmitCylinders();
    Draw();
    const double w = 0.2 * 32.0, y0 = ToPixel({0, 0.4, -1}).y;
    const double left = ToPixel({-0.7, 0, -1}).x, right = ToPixel({0.7, 0, -1}).x;
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            const glm::dvec2 p(x + 0.5, y + 0.5);
            if (p.y < 32.0)
                return Rim(); // the tapered one is measured below
            const double a = std::abs(p.y - y0) / w;
            if (p.x < left - 1.0 || p.x > right + 1.0 || a * w > w + 1.0)
                return Out();
            if (p.x < left + 1.0 || p.x > right - 1.0 || a > 0.6 - 0.75 / w)
                return Rim();
            const double shade = 0.6 + 0.4 * std::sqrt(1.0 - a * a);
            return In(Stored(LinearColour(colour) * shade));
        },
        2.0);
    EXPECT_GT(inside, 200);
    // The tapered band widens from about 1.6 to about 4.8 pixels either side.
    m_target.BindForRead();
    const auto covered = [](int x)
    {
        int count = 0;
        for (int y = 0; y < 32; ++y)
            count += VeTest::ReadPixel(x, y).b > 60;
        return count;
    };
    const int narrow = covered(int(left) + 2), wide = covered(int(right) - 2);
    EXPECT_NEAR(narrow, 2 * 0.05 * 32, 2.0);
    EXPECT_NEAR(wide, 2 * 0.15 * 32, 3.0);
    EXPECT_GT(wide, 2 * narrow);
}

TEST_F(GeometryDraw, SkeletonSpheresAreLitSpheresAtTheirDepth)
{
    GeometryRenderer& r = Renderer();
    const glm::ivec3 colour(40, 120, 220);
    const glm::dvec3 centre(0.3, 0.1, -2.0);
    const double radius = 0.7;
    r.AddVertex(glm::vec3(centre), float(radius), colour);
    r.EmitSWCSpheres();
    Draw();
    const auto hit = [&](const glm::dvec2& pixel) { return SphereHit(centre, radius, pixel); };
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            const auto region = Around(x, y, [&](glm::dvec2 p) { return hit(p).has_value(); });
            if (region != Expected::Inside)
                return {region, glm::dvec3(0.0)};
            const glm::dvec3 p = *hit(glm::dvec2(x + 0.5, y + 0.5));
            return In(Lit(colour, (p - centre) / radius));
        },
        3.0, 1.0);
    EXPECT_GT(inside, 200);
}

TEST_F(GeometryDraw, SkeletonTubesAreLitCylindersBetweenTheirVertices)
{
    GeometryRenderer& r = Renderer();
    const glm::ivec3 colour(230, 140, 60);
    const double radius = 0.3, cy = -0.2, cz = -1.5;
    r.AddVertex(glm::vec3(-0.9f, float(cy), float(cz)), float(radius), colour);
    r.AddVertex(glm::vec3(0.9f, float(cy), float(cz)), float(radius), colour);
    r.EmitSWCCylinders();
    Draw();
    // The eye ray against the infinite cylinder along x.
    const auto hit = [&](const glm::dvec2& pixel, double within) -> std::optional<glm::dvec3>
    {
        const glm::dvec3 d = Ray(pixel);
        const glm::dvec2 dyz(d.y, d.z), c(cy, cz);
        const double a = glm::dot(dyz, dyz), b = glm::dot(dyz, c);
        const double disc = b * b - a * (glm::dot(c, c) - within * within);
        if (disc < 0.0)
            return std::nullopt;
        const glm::dvec3 p = d * ((b - std::sqrt(disc)) / a);
        if (p.x < -0.9 || p.x > 0.9)
            return std::nullopt;
        return p;
    };
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            // Twelve sides: the silhouette lies between the circle's inner and outer radius.
            const auto core =
                Around(x, y, [&](glm::dvec2 p) { return hit(p, 0.9 * radius).has_value(); });
            const auto hull =
                Around(x, y, [&](glm::dvec2 p) { return hit(p, radius).has_value(); });
            if (hull == Expected::Outside)
                return Out();
            if (core != Expected::Inside)
                return Rim();
            const glm::dvec3 p = *hit(glm::dvec2(x + 0.5, y + 0.5), radius);
            return In(Lit(colour, glm::dvec3(0.0, p.y - cy, p.z - cz) / radius));
        },
        12.0, 3.0);
    EXPECT_GT(inside, 150);
}

TEST_F(GeometryDraw, ThinSkeletonsAndSmallPointsKeepAWidthOfSomePixels)
{
    // Radii far below a pixel, as a skeleton at its true radii or a counting point seen
    // with its whole volume has them: each still covers a few pixels where it lies, and
    // nothing beyond.
    GeometryRenderer& r = Renderer();
    const float tiny = 0.0001f;
    const glm::dvec3 sphere(-0.4, 0.4, -2.0), point(0.4, 0.4, -2.0);
    const double tubeY = -0.4, tubeZ = -2.0;
    r.AddVertex(glm::vec3(sphere), tiny, glm::ivec3(40, 120, 220));
    r.EmitSWCSpheres();
    r.AddVertex(glm::vec3(-0.6f, float(tubeY), float(tubeZ)), tiny, glm::ivec3(230, 140, 60));
    r.AddVertex(glm::vec3(0.6f, float(tubeY), float(tubeZ)), tiny, glm::ivec3(230, 140, 60));
    r.EmitSWCCylinders();
    r.AddVertex(glm::vec3(point), tiny, glm::ivec3(20, 220, 90));
    r.EmitPoints();
    Draw();
    m_target.BindForRead();
    const std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, kSize, kSize);
    const auto lit = [&](int x, int y)
    {
        const VeTest::RGBA8& p = pixels[size_t(y * kSize + x)];
        return std::max({p.r, p.g, p.b}) > 20;
    };
    // Lit pixels within `reach` of a place, and lit pixels anywhere.
    const auto around = [&](const glm::dvec2& at, double reach)
    {
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (lit(x, y) && glm::length(glm::dvec2(x + 0.5, y + 0.5) - at) <= reach)
                    ++count;
        return count;
    };
    const glm::dvec2 spherePixel = ToPixel(sphere), pointPixel = ToPixel(point);
    EXPECT_GE(around(spherePixel, 3.0), 5); // three pixels across
    EXPECT_GE(around(pointPixel, 3.5), 10); // four pixels across
    EXPECT_LE(around(pointPixel, 3.5), 25);
    // The tube: every column along its middle holds two to four lit pixels.
    const glm::dvec2 left = ToPixel({-0.4, tubeY, tubeZ}), right = ToPixel({0.4, tubeY, tubeZ});
    const auto onTube = [&](int x, int y)
    { return lit(x, y) && std::abs(y + 0.5 - left.y) <= 4.0; };
    for (int x = int(left.x); x <= int(right.x); ++x)
    {
        int column = 0;
        for (int y = 0; y < kSize; ++y)
            column += onTube(x, y);
        EXPECT_GE(column, 2) << x;
        EXPECT_LE(column, 4) << x;
    }
    // Nothing else is lit.
    int stray = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const glm::dvec2 c(x + 0.5, y + 0.5);
            stray += lit(x, y) && !onTube(x, y) && glm::length(c - spherePixel) > 3.0 &&
                     glm::length(c - pointPixel) > 3.5;
        }
    EXPECT_EQ(stray, 0);
}

TEST_F(GeometryDraw, CutPlanesClipTheSkeletonOnlyUpToTheRenderersCapacity)
{
    const glm::ivec3 colour(200, 200, 200);
    const glm::dvec3 centre(0.0, 0.0, -2.0);
    const double radius = 0.6;
    // dot((1, 0, 0), p) - 0.1 < 0 is cut away: everything left of x = 0.1.
    const std::vector<glm::vec4> planes = {glm::vec4(1.0f, 0.0f, 0.0f, -0.1f)};
    for (int capacity : {10, 0})
    {
        SCOPED_TRACE(capacity);
        Clear();
        GeometryRenderer& r = Renderer(capacity);
        r.SetCutPlanes(planes, 1);
        r.AddVertex(glm::vec3(centre), float(radius), colour);
        r.EmitSWCSpheres();
        r.AddVertex(glm::vec3(-0.8f, 0.8f, -2.0f), 0.1f, colour); // a glow point is never cut
        r.EmitPoints();
        Draw();
        const auto front = [&](const glm::dvec2& pixel)
        { return SphereHit(centre, radius, pixel); };
        const bool clipping = capacity > 0;
        const glm::dvec2 point = ToPixel({-0.8, 0.8, -2.0});
        Compare(
            m_target,
            [&](int x, int y) -> Expected
            {
                if (glm::length(glm::dvec2(x + 0.5, y + 0.5) - point) < 4.0)
                    return glm::length(glm::dvec2(x + 0.5, y + 0.5) - point) < 0.5
                               ? In(Stored(LinearColour(colour)))
                               : Rim();
                const auto region = Around(x, y,
                                           [&](glm::dvec2 p)
                                           {
                                               const auto h = front(p);
                                               return h && (!clipping || h->x >= 0.1);
                                           });
                if (region != Expected::Inside)
                    return {region, glm::dvec3(0.0)};
                const glm::dvec3 p = *front(glm::dvec2(x + 0.5, y + 0.5));
                return In(Lit(colour, (p - centre) / radius));
            },
            3.0, 1.0);
    }
}

TEST_F(GeometryDraw, BoxesAreLitSolidUnitBoxesThroughTheirTransform)
{
    GeometryRenderer& r = Renderer();
    const glm::ivec3 colour(250, 90, 30);
    // The unit box [-1, 1]^3 scaled and moved: its front face at z = -2.7, facing the eye.
    const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(-0.2f, 0.1f, -3.0f)),
                                   glm::vec3(0.5f, 0.4f, 0.3f));
    r.AddBox(m, colour);
    r.EmitBoxes();
    Draw();
    // Lit in the room's frame: the sun from (1, 0, 1) at 0.7, the sky at 0.7 from above.
    const double light = 0.7 * std::sqrt(0.5) + 0.7 * (0.25 + 0.25 * 1.0);
    const glm::dvec2 low = ToPixel({-0.7, -0.3, -2.7}), high = ToPixel({0.3, 0.5, -2.7});
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            const auto region =
                Around(x, y,
                       [&](glm::dvec2 p)
                       { return p.x > low.x && p.x < high.x && p.y > low.y && p.y < high.y; });
            return region == Expected::Inside
                       ? In(Stored(glm::min(LinearColour(colour) * light, 1.0)))
                       : Expected{region, glm::dvec3(0.0)};
        },
        2.0);
    EXPECT_GT(inside, 50);
}

TEST_F(GeometryDraw, DashedBoxesShowTheirDashesAndGaps)
{
    GeometryRenderer& r = Renderer();
    UserGeometrySync unshared;
    const glm::ivec4 colour(255, 255, 255, 255);
    // A flat box in the plane z = -1: its bottom edge runs along pixel row 9.6.
    r.DrawBox(unshared, glm::vec3(-0.7f, -0.7f, -1.0f), glm::vec3(0.7f, 0.7f, -1.0f),
              glm::mat4(1.0f), 0.25f, 0.06f, &colour);
    Draw();
    m_target.BindForRead();
    int dashes = 0, gaps = 0;
    for (int x = 12; x < 52; ++x)
    {
        const double s = (x + 0.5) / 32.0 - 1.0 + 0.7; // along the edge from its first corner
        const double phase = std::fmod(s, 0.5);
        const uint8_t lit = VeTest::ReadPixel(x, 9).r;
        if (phase > 0.05 && phase < 0.2)
        {
            EXPECT_EQ(lit, 255) << x;
            ++dashes;
        }
        else if (phase > 0.3 && phase < 0.45)
        {
            EXPECT_EQ(lit, 0) << x;
            ++gaps;
        }
    }
    EXPECT_GT(dashes, 8);
    EXPECT_GT(gaps, 8);
}

TEST_F(GeometryDraw, BillboardsAndPlanesShowTheirTextureUpright)
{
    GeometryRenderer& r = Renderer();
    const Qe::TexturePtr texture = VeTest::QuadrantTexture();
    const glm::ivec4 white(255);
    // A point billboard: 4 x 4 texture pixels of 0.1 each, anchored at its centre.
    r.SetBillboardTexture(texture, glm::ivec2(4, 4), glm::ivec2(2, 2));
    r.AddVertex(glm::vec3(0.45f, 0.45f, -1.0f), 0.1f, white);
    r.EmitBillboards();
    // Planes from three corners: the meeting corner first (lower left) ...
    r.SetBillboardTexture(texture, glm::ivec2(0), glm::ivec2(0));
    r.AddVertex(glm::vec3(-0.9f, -0.9f, -1.0f), 0.0f, white);
    r.AddVertex(glm::vec3(-0.3f, -0.9f, -1.0f), 0.0f, white);
    r.AddVertex(glm::vec3(-0.9f, -0.3f, -1.0f), 0.0f, white);
    r.EmitPlaneBillboards();
    // ... or second, as panels in front of the viewer give them (lower right, lower left,
    // upper left).
    r.AddVertex(glm::vec3(0.9f, -0.9f, -1.0f), 0.0f, white);
    r.AddVertex(glm::vec3(0.3f, -0.9f, -1.0f), 0.0f, white);
    r.AddVertex(glm::vec3(0.3f, -0.3f, -1.0f), 0.0f, white);
    r.EmitAlphaBillboards(false);
    Draw();

    const std::pair<glm::dvec2, glm::dvec2> quads[] = {
        {ToPixel({0.25, 0.25, -1}), ToPixel({0.65, 0.65, -1})},
        {ToPixel({-0.9, -0.9, -1}), ToPixel({-0.3, -0.3, -1})},
        {ToPixel({0.3, -0.9, -1}), ToPixel({0.9, -0.3, -1})}};
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            for (const auto& [low, high] : quads)
            {
                const glm::dvec2 uv = (glm::dvec2(x + 0.5, y + 0.5) - low) / (high - low);
                const Expected e = QuadrantAt(uv, 1.5 / (high.x - low.x));
                if (e.region != Expected::Outside)
                    return e;
            }
            return Out();
        },
        2.0);
    EXPECT_GT(inside, 200);
}

TEST_F(GeometryDraw, RoundedCardsLeaveTheirCornersOut)
{
    GeometryRenderer& r = Renderer();
    r.SetBillboardTexture(VeTest::QuadrantTexture(), glm::ivec2(0), glm::ivec2(0));
    for (const glm::vec3& corner : {glm::vec3(-0.9f, -0.9f, -1.0f), glm::vec3(0.9f, -0.9f, -1.0f),
                                    glm::vec3(-0.9f, 0.9f, -1.0f)})
        r.AddVertex(corner, 0.0f, glm::ivec4(255));
    r.EmitRoundedBillboards();
    Draw();
    const glm::dvec2 low = ToPixel({-0.9, -0.9, -1}), high = ToPixel({0.9, 0.9, -1});
    int corners = 0;
    const int inside = Compare(
        m_target,
        [&](int x, int y) -> Expected
        {
            const glm::dvec2 uv = (glm::dvec2(x + 0.5, y + 0.5) - low) / (high - low);
            // The quarter circles of a tenth of each side, about six pixels here.
            const double corner = glm::length(glm::max(glm::abs(uv - 0.5) - 0.4, 0.0) / 0.1);
            if (corner > 1.2 && uv.x > 0.0 && uv.x < 1.0 && uv.y > 0.0 && uv.y < 1.0)
            {
                ++corners;
                return Out();
            }
            if (corner > 0.8)
                return Rim();
            return QuadrantAt(uv, 1.5 / (high.x - low.x));
        },
        2.0);
    EXPECT_GE(corners, 4);
    EXPECT_GT(inside, 2000);
}

TEST_F(GeometryDraw, AlphaBillboardsIgnoringDepthCoverWhatIsNearerAndTransparentTexelsNothing)
{
    const glm::ivec3 grey(128, 128, 128);
    for (bool ignoreDepth : {true, false})
    {
        SCOPED_TRACE(ignoreDepth);
        Clear();
        GeometryRenderer& r = Renderer();
        // A near sphere over the middle, a panel far behind it.
        r.AddVertex(glm::vec3(0.0f, 0.0f, -1.0f), 0.3f, grey);
        r.EmitSWCSpheres();
        r.SetBillboardTexture(VeTest::QuadrantTexture(), glm::ivec2(0), glm::ivec2(0));
        for (const glm::vec3& corner :
             {glm::vec3(-3, -3, -5), glm::vec3(3, -3, -5), glm::vec3(-3, 3, -5)})
            r.AddVertex(corner, 0.0f, glm::ivec4(0));
        r.EmitAlphaBillboards(ignoreDepth);
        // A transparent panel in front of everything leaves the picture alone.
        r.SetBillboardTexture(VeTest::QuadrantTexture(0), glm::ivec2(0), glm::ivec2(0));
        for (const glm::vec3& corner :
             {glm::vec3(-1, -1, -0.5f), glm::vec3(1, -1, -0.5f), glm::vec3(-1, 1, -0.5f)})
            r.AddVertex(corner, 0.0f, glm::ivec4(0));
        r.EmitAlphaBillboards(true);
        Draw();
        m_target.BindForRead();
        // Inside the sphere's disc, where the panel shows its white quadrant (texel (1, 1)).
        const VeTest::RGBA8 covered = VeTest::ReadPixel(36, 36);
        if (ignoreDepth)
            EXPECT_EQ(covered, (VeTest::RGBA8{255, 255, 255, 255}));
        else
            EXPECT_LT(covered.r, 200); // the lit sphere
        EXPECT_EQ(VeTest::ReadPixel(16, 16), (VeTest::RGBA8{255, 0, 0, 255}));
    }
}

TEST_F(GeometryDraw, APanoramaCaptureTurnsBillboardsTowardsTheCamera)
{
    const Qe::TexturePtr texture = VeTest::QuadrantTexture();
    // The room's view: looking along +y with +z up.
    m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    m_camera.LookAt(glm::vec3(0.0f, 1.0f, 0.0f));
    m_camera.UpdateProjectionMatrix();
    std::vector<VeTest::RGBA8> pictures[2];
    for (bool capture : {false, true})
    {
        Clear();
        GeometryRenderer& r = Renderer();
        r.SetBillboardTexture(texture, glm::ivec2(4, 4), glm::ivec2(2, 2));
        r.AddVertex(glm::vec3(0.0f, 1.5f, 0.0f), 0.15f, glm::ivec4(255));
        r.EmitBillboards();
        m_camera.SetPanoramaRender(capture);
        Draw();
        m_target.BindForRead();
        pictures[capture] = VeTest::ReadPixels(0, 0, kSize, kSize);
    }
    // Straight ahead of the camera the two agree up to the rim.
    int different = 0, lit = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
    {
        different += pictures[0][i] != pictures[1][i];
        lit += pictures[1][i].r + pictures[1][i].g + pictures[1][i].b > 0;
    }
    EXPECT_GT(lit, 80);
    EXPECT_LT(different, 16);
}

TEST_F(GeometryDraw, BrokenIndicesAndEmptyBillboardsAreSkippedWithOneWarningEach)
{
    VeTest::LogCapture log;
    GeometryRenderer& r = Renderer(10);
    // Transient vertices first, then a sphere marked persistent: the persistent clear keeps
    // one vertex but the sphere's index is 3.
    for (int i = 0; i < 3; ++i)
        r.AddVertex(glm::vec3(0.0f, 0.0f, -2.0f), 0.1f, glm::ivec3(255));
    r.EmitPoints();
    r.AddVertex(glm::vec3(0.0f, 0.0f, -2.0f), 0.5f, glm::ivec3(255));
    r.EmitSWCSpheres();
    r.MarkPersistentSWCGeometry();
    r.Clear(true);
    ASSERT_EQ(r.GetVertices().size(), 1u);
    ASSERT_EQ(r.GetSWCSphereIndices(), (std::vector<int32_t>{3}));
    // Billboards of no size: an empty rectangle, a vertex of size 0.
    r.SetBillboardTexture(VeTest::QuadrantTexture(), glm::ivec2(0, 4), glm::ivec2(0));
    r.AddVertex(glm::vec3(0.5f, 0.5f, -1.0f), 0.1f, glm::ivec4(255));
    r.EmitBillboards();
    r.SetBillboardTexture(VeTest::QuadrantTexture(), glm::ivec2(4, 4), glm::ivec2(2));
    r.AddVertex(glm::vec3(-0.5f, 0.5f, -1.0f), 0.0f, glm::ivec4(255));
    r.EmitBillboards();
    for (int frame = 0; frame < 3; ++frame)
        Draw();
    m_target.BindForRead();
    for (const VeTest::RGBA8& p : VeTest::ReadPixels(0, 0, kSize, kSize))
        ASSERT_EQ(p, (VeTest::RGBA8{0, 0, 0, 255}));
    size_t warnings = 0;
    for (const std::string& call : log.Calls())
        warnings += call == "W: ";
    EXPECT_EQ(warnings, 2u) << log.Text();
}

TEST_F(GeometryDraw, APersistentClearKeepsDrawingTheSkeletonAndNothingOfTheFrame)
{
    GeometryRenderer& r = Renderer(10);
    r.AddVertex(glm::vec3(-0.4f, 0.0f, -2.0f), 0.3f, glm::ivec3(255, 255, 255));
    r.EmitSWCSpheres();
    r.MarkPersistentSWCGeometry();
    r.AddVertex(glm::vec3(0.5f, -0.8f, -1.0f), 0.1f, glm::ivec3(255, 0, 0));
    r.AddVertex(glm::vec3(0.5f, 0.8f, -1.0f), 0.1f, glm::ivec3(255, 0, 0));
    r.EmitLines();
    r.Clear(true);
    Draw();
    m_target.BindForRead();
    EXPECT_GT(VeTest::ReadPixel(int(ToPixel({-0.4, 0, -2}).x), 32).g, 60);
    EXPECT_EQ(VeTest::ReadPixel(int(ToPixel({0.5, 0, -1}).x), 32), (VeTest::RGBA8{0, 0, 0, 255}));
}

TEST_F(GeometryDraw, EachListIsOneDrawAndAProgramIsBoundOnlyWhenItChanges)
{
    GeometryRenderer& r = Renderer();
    for (int i = 0; i < 100; ++i)
        r.AddVertex(glm::vec3(float(i) * 0.01f - 0.5f, 0.0f, -1.0f), 0.01f, glm::ivec3(255));
    r.EmitLinesWithPoints();
    r.SetBillboardTexture(VeTest::QuadrantTexture(), glm::ivec2(2), glm::ivec2(1));
    for (int i = 0; i < 3; ++i)
        r.AddVertex(glm::vec3(0.0f, 0.5f, -1.0f), 0.01f, glm::ivec4(255));
    r.EmitBillboards();
    Qe::RenderStatistics& statistics = Qe::RenderStatistics::Get();
    const int calls = statistics.GetDrawCalls(), triangles = statistics.GetTriangles();
    VeTest::GLCallCounter counter;
    Draw();
    // Lines, points, and one call per billboard.
    EXPECT_EQ(counter.Count("glDrawElements"), 5);
    EXPECT_EQ(statistics.GetDrawCalls() - calls, 5);
    EXPECT_EQ(statistics.GetTriangles() - triangles, 99 + 100 + 3 * 2);
    EXPECT_EQ(counter.Count("glUseProgram"), 3);
    // The billboard program is still current: the next draw binds the point program once.
    counter.Clear();
    r.Clear(false);
    r.AddVertex(glm::vec3(0.0f, 0.0f, -1.0f), 0.01f, glm::ivec3(255));
    r.EmitPoints();
    Draw();
    Draw();
    EXPECT_EQ(counter.Count("glUseProgram"), 1);
}
