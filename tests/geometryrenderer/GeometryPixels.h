#pragma once
// Drawing tests of the geometry renderer: a 64 x 64 sRGB target as the engine's off-screen
// pictures have, a camera at the origin looking down -z (view space is world space; a
// point at z = -1 lands at pixel 32 + 32 x), and the CPU reference the pictures are held
// to: each pixel is classified as inside a primitive (an expected colour), outside (the
// background) or on its rim (not compared).
#include "geometryrenderer/GeometryRenderer.h"

#include "support/gl/EngineScene.h"
#include "support/gl/TargetDraw.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace GeometryPixels
{
constexpr int kSize = 64;

inline double Linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
inline double Encode(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}
// A colour given to the renderer (0-255) in linear light.
inline glm::dvec3 LinearColour(const glm::ivec3& c)
{
    return glm::dvec3(Linear(c.r / 255.0), Linear(c.g / 255.0), Linear(c.b / 255.0));
}
// What the sRGB target stores for a linear colour.
inline glm::dvec3 Stored(const glm::dvec3& linear)
{
    return 255.0 * glm::dvec3(Encode(linear.r), Encode(linear.g), Encode(linear.b));
}

// The continuous pixel position of a point in view space.
inline glm::dvec2 ToPixel(const glm::dvec3& p)
{
    return (glm::dvec2(p.x, p.y) / -p.z + 1.0) * (kSize / 2.0);
}
// The unit ray from the eye through a pixel position.
inline glm::dvec3 Ray(const glm::dvec2& pixel)
{
    const glm::dvec2 ndc = pixel / (kSize / 2.0) - 1.0;
    return glm::normalize(glm::dvec3(ndc.x, ndc.y, -1.0));
}

struct Expected
{
    enum Region
    {
        Inside,
        Outside,
        Rim
    } region = Rim;
    glm::dvec3 colour{0.0}; // stored 0-255, for Inside
};
inline Expected In(const glm::dvec3& stored)
{
    return {Expected::Inside, stored};
}
inline Expected Out()
{
    return {Expected::Outside, glm::dvec3(0.0)};
}
inline Expected Rim()
{
    return {};
}
// Inside when the test holds at the pixel centre and one pixel around it, outside when it
// holds at none of them, else the rim.
inline Expected::Region Around(int x, int y, const std::function<bool(glm::dvec2)>& covered)
{
    int hits = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            hits += covered(glm::dvec2(x + 0.5 + dx, y + 0.5 + dy)) ? 1 : 0;
    return hits == 9 ? Expected::Inside : hits == 0 ? Expected::Outside : Expected::Rim;
}

// Binds the target over the whole viewport and clears it to opaque black with depth 1.
inline void BindAndClear(Qe::FBO& target)
{
    VeTest::BindAndClear(target, kSize, kSize);
}

// Reads the target and holds every pixel to the reference: inside pixels within
// `tolerance` per channel and a mean error below `meanTolerance`, outside pixels black.
// Returns how many pixels were inside.
inline int Compare(Qe::FBO& target, const std::function<Expected(int, int)>& reference,
                   double tolerance, double meanTolerance = 2.0)
{
    const std::vector<VeTest::RGBA8> pixels = VeTest::TargetPixels(target, kSize, kSize);
    int inside = 0, wrong = 0;
    double error = 0.0;
    std::ostringstream report;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const Expected e = reference(x, y);
            const VeTest::RGBA8& p = pixels[size_t(y * kSize + x)];
            const glm::dvec3 got(p.r, p.g, p.b);
            if (e.region == Expected::Rim)
                continue;
            const glm::dvec3 want = e.region == Expected::Inside ? e.colour : glm::dvec3(0.0);
            const glm::dvec3 d = glm::abs(got - want);
            const double worst = std::max({d.r, d.g, d.b});
            if (e.region == Expected::Inside)
            {
                ++inside;
                error += (d.r + d.g + d.b) / 3.0;
            }
            if (worst > tolerance && wrong++ < 8)
                report << " (" << x << "," << y << ") got " << got.r << " " << got.g << " " << got.b
                       << " want " << want.r << " " << want.g << " " << want.b << ";";
        }
    EXPECT_EQ(wrong, 0) << report.str();
    if (inside > 0)
    {
        EXPECT_LT(error / inside, meanTolerance);
    }
    return inside;
}
} // namespace GeometryPixels
