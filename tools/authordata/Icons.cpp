#include "Icons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <initializer_list>
#include <string>

namespace
{
using Icons::Draw;

// How much of a texel a shape covers, from the signed distance d (negative inside) of the
// texel's centre: a ramp one texel wide.
float Coverage(float d, float texels)
{
    return std::clamp(0.5f - d * texels, 0.0f, 1.0f);
}

// Layer a over b.
glm::vec4 Over(const glm::vec4& a, const glm::vec4& b)
{
    const float alpha = a.a + b.a * (1.0f - a.a);
    if (alpha <= 0.0f)
        return glm::vec4(0.0f);
    const glm::vec3 rgb = (glm::vec3(a) * a.a + glm::vec3(b) * b.a * (1.0f - a.a)) / alpha;
    return glm::vec4(rgb, alpha);
}

// A white mark of the union of shapes whose distance the function gives.
PvrWriter::Image White(const std::function<float(const glm::vec2&)>& distance)
{
    return Draw([&](const glm::vec2& p, float n)
                { return glm::vec4(1.0f, 1.0f, 1.0f, Coverage(distance(p), n)); });
}

// Distance to the segment from a to b, widened by r.
float Capsule(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, float r)
{
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab)) - r;
}

float Disc(const glm::vec2& p, const glm::vec2& centre, float r)
{
    return glm::length(p - centre) - r;
}

// A convex polygon of corners in either turning sense: the largest of the distances to its
// edges' lines (exact near the edges, which is all the smoothing needs).
float Convex(const glm::vec2& p, std::initializer_list<glm::vec2> corners)
{
    const std::vector<glm::vec2> c(corners);
    float area = 0.0f;
    for (size_t i = 0; i < c.size(); ++i)
    {
        const glm::vec2& a = c[i];
        const glm::vec2& b = c[(i + 1) % c.size()];
        area += a.x * b.y - b.x * a.y;
    }
    float d = -1e9f;
    for (size_t i = 0; i < c.size(); ++i)
    {
        const glm::vec2 a = c[i];
        const glm::vec2 e = c[(i + 1) % c.size()] - a;
        // The outward normal of a counter-clockwise edge is (e.y, -e.x).
        glm::vec2 normal = glm::normalize(glm::vec2(e.y, -e.x));
        if (area < 0.0f)
            normal = -normal;
        d = std::max(d, glm::dot(p - a, normal));
    }
    return d;
}

float Box(const glm::vec2& p, const glm::vec2& low, const glm::vec2& high)
{
    return Convex(p, {low, {high.x, low.y}, high, {low.x, high.y}});
}

// The HUD's warning sign beside notifications: a red triangle with a white exclamation
// mark, 64 texels wide.
PvrWriter::Image Warning()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float apex = 0.92f;
            const float halfWidth = 0.46f * (1.0f - p.y / apex);
            const float inside =
                std::min({(halfWidth - std::abs(p.x - 0.5f)) * n, (p.y - 0.06f) * n, 1.0f});
            const float markX = std::abs(p.x - 0.5f) * n;
            const bool bar = p.y > 0.34f && p.y < 0.72f && markX < 0.06f * n;
            const bool dot = p.y > 0.16f && p.y < 0.27f && markX < 0.06f * n;
            const glm::vec3 colour =
                bar || dot ? glm::vec3(1.0f) : glm::vec3(214.0f, 32.0f, 32.0f) / 255.0f;
            return glm::vec4(colour, inside);
        },
        64);
}

// The card behind a project's citation: dark, three quarters opaque, its rounded corners
// fading out; stretched over the panel, 64 texels wide.
PvrWriter::Image CitationBackground()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const glm::vec2 q = glm::max(glm::abs(p - 0.5f) - (0.5f - 0.16f), 0.0f);
            const float outside = glm::length(q) - (0.16f - 1.5f / n);
            return glm::vec4(0.08f, 0.09f, 0.11f, 0.75f * Coverage(outside, n));
        },
        64);
}

// The menu button: three bars.
PvrWriter::Image Menu()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({Capsule(p, {0.25f, 0.3f}, {0.75f, 0.3f}, 0.05f),
                             Capsule(p, {0.25f, 0.5f}, {0.75f, 0.5f}, 0.05f),
                             Capsule(p, {0.25f, 0.7f}, {0.75f, 0.7f}, 0.05f)});
        });
}

// The talk button: a microphone head on its stand.
PvrWriter::Image Microphone()
{
    return White(
        [](const glm::vec2& p)
        {
            const float head = Capsule(p, {0.5f, 0.5f}, {0.5f, 0.72f}, 0.12f);
            const float cup = std::abs(Disc(p, {0.5f, 0.5f}, 0.2f)) - 0.03f;
            const float below = p.y < 0.5f ? cup : 1.0f;
            const float stand = Capsule(p, {0.5f, 0.3f}, {0.5f, 0.18f}, 0.03f);
            const float foot = Capsule(p, {0.38f, 0.18f}, {0.62f, 0.18f}, 0.03f);
            return std::min({head, below, stand, foot});
        });
}

// An arrow's head: a triangle with its tip at `tip`, pointing along `direction`.
float ArrowHead(const glm::vec2& p, const glm::vec2& tip, const glm::vec2& direction)
{
    const glm::vec2 side(-direction.y, direction.x);
    const glm::vec2 base = tip - 0.14f * direction;
    return Convex(p, {tip, base + 0.12f * side, base - 0.12f * side});
}

// Moving and turning what the hand holds: a cross of four arrows.
PvrWriter::Image TransformTool()
{
    return White(
        [](const glm::vec2& p)
        {
            float d = std::min(Capsule(p, {0.2f, 0.5f}, {0.8f, 0.5f}, 0.04f),
                               Capsule(p, {0.5f, 0.2f}, {0.5f, 0.8f}, 0.04f));
            for (const glm::vec2& direction :
                 {glm::vec2(1, 0), glm::vec2(-1, 0), glm::vec2(0, 1), glm::vec2(0, -1)})
                d = std::min(d, ArrowHead(p, glm::vec2(0.5f) + 0.42f * direction, direction));
            return d;
        });
}

// The cut plane: a plane seen at a slant, half filled, with its normal standing on it.
PvrWriter::Image CutPlaneTool()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float plane =
                Convex(p, {{0.08f, 0.2f}, {0.6f, 0.2f}, {0.92f, 0.5f}, {0.4f, 0.5f}});
            const float rim = std::abs(plane) - 0.025f;
            const float normal = std::min(Capsule(p, {0.5f, 0.35f}, {0.5f, 0.74f}, 0.03f),
                                          ArrowHead(p, {0.5f, 0.88f}, {0.0f, 1.0f}));
            const glm::vec4 fill(1.0f, 1.0f, 1.0f, 0.4f * Coverage(plane, n));
            const glm::vec4 lines(1.0f, 1.0f, 1.0f, Coverage(std::min(rim, normal), n));
            return Over(lines, fill);
        });
}

// No tool: a ring crossed out.
PvrWriter::Image NoTool()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(std::abs(Disc(p, {0.5f, 0.5f}, 0.32f)) - 0.05f,
                            Capsule(p, {0.28f, 0.72f}, {0.72f, 0.28f}, 0.05f));
        });
}

// A surface mesh of the review list: two triangles sharing an edge, drawn as their edges.
PvrWriter::Image MeshIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 a(0.2f, 0.25f), b(0.8f, 0.25f), c(0.5f, 0.78f), d(0.2f, 0.78f);
            return std::min({Capsule(p, a, b, 0.04f), Capsule(p, b, c, 0.04f),
                             Capsule(p, c, a, 0.04f), Capsule(p, c, d, 0.04f),
                             Capsule(p, d, a, 0.04f)});
        });
}

// The coordinate reader: a ring with a cross through it, the crosshair it places.
PvrWriter::Image CoordinateTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float ring = std::abs(Disc(p, {0.5f, 0.5f}, 0.26f)) - 0.04f;
            const float across = Capsule(p, {0.14f, 0.5f}, {0.86f, 0.5f}, 0.035f);
            const float down = Capsule(p, {0.5f, 0.14f}, {0.5f, 0.86f}, 0.035f);
            return std::min({ring, across, down});
        });
}

// Counting: three counted dots and a plus beside them.
PvrWriter::Image CountingTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float dots = std::min({Disc(p, {0.26f, 0.3f}, 0.1f), Disc(p, {0.5f, 0.3f}, 0.1f),
                                         Disc(p, {0.38f, 0.52f}, 0.1f)});
            const float across = Capsule(p, {0.58f, 0.72f}, {0.86f, 0.72f}, 0.04f);
            const float down = Capsule(p, {0.72f, 0.58f}, {0.72f, 0.86f}, 0.04f);
            return std::min({dots, across, down});
        });
}

// The region of interest: a box outline with a handle dot at one corner.
float RoiBox(const glm::vec2& p, const glm::vec2& low, const glm::vec2& high, float r)
{
    return std::min({Capsule(p, low, {high.x, low.y}, r), Capsule(p, {high.x, low.y}, high, r),
                     Capsule(p, high, {low.x, high.y}, r), Capsule(p, {low.x, high.y}, low, r)});
}

PvrWriter::Image RoiTool()
{
    return White(
        [](const glm::vec2& p) {
            return std::min(RoiBox(p, {0.2f, 0.2f}, {0.8f, 0.8f}, 0.035f),
                            Disc(p, {0.8f, 0.8f}, 0.09f));
        });
}

// A ruler: a bar outline with ticks along its lower edge, the long one in the middle.
float Ruler(const glm::vec2& p, float r)
{
    float d = RoiBox(p, {0.12f, 0.36f}, {0.88f, 0.64f}, r);
    for (int i = 1; i < 6; ++i)
    {
        const float x = 0.12f + 0.76f * float(i) / 6.0f;
        d = std::min(d, Capsule(p, {x, 0.36f}, {x, i == 3 ? 0.54f : 0.46f}, r * 0.8f));
    }
    return d;
}

PvrWriter::Image MeasureRuler()
{
    return White([](const glm::vec2& p) { return Ruler(p, 0.035f); });
}

// An angle: two legs from a vertex and the arc between them.
PvrWriter::Image MeasureAngle()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 vertex(0.2f, 0.25f);
            const float legs = std::min(Capsule(p, vertex, {0.85f, 0.25f}, 0.04f),
                                        Capsule(p, vertex, {0.66f, 0.78f}, 0.04f));
            const glm::vec2 q = p - vertex;
            const float angle = std::atan2(q.y, q.x);
            const float arc =
                angle >= 0.0f && angle <= 0.86f ? std::abs(glm::length(q) - 0.36f) - 0.03f : 1.0f;
            return std::min(legs, arc);
        });
}

// The measuring tool: a ruler laid across the icon.
PvrWriter::Image MeasuringTool()
{
    return White(
        [](const glm::vec2& p)
        {
            // The ruler of the radial button turned by 45 degrees about the middle.
            const glm::vec2 c = p - glm::vec2(0.5f);
            const float k = 0.70710678f;
            return Ruler(glm::vec2(0.5f) + glm::vec2(k * c.x + k * c.y, -k * c.x + k * c.y),
                         0.035f);
        });
}

// The label tool: a tag with a hole near its point.
PvrWriter::Image LabelTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float tag = Convex(
                p, {{0.12f, 0.5f}, {0.34f, 0.28f}, {0.88f, 0.28f}, {0.88f, 0.72f}, {0.34f, 0.72f}});
            return std::max(tag, -Disc(p, {0.33f, 0.5f}, 0.06f));
        });
}

// A brush: a handle and a round tip.
PvrWriter::Image PaintIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Capsule(p, {0.72f, 0.72f}, {0.45f, 0.45f}, 0.05f),
                            Disc(p, {0.32f, 0.32f}, 0.14f));
        });
}

// A new mask: a plus.
PvrWriter::Image NewIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Capsule(p, {0.2f, 0.5f}, {0.8f, 0.5f}, 0.06f),
                            Capsule(p, {0.5f, 0.2f}, {0.5f, 0.8f}, 0.06f));
        });
}

// A padlock, closed or with its shackle lifted.
float Padlock(const glm::vec2& p, float lift)
{
    const float body = Box(p, {0.25f, 0.18f}, {0.75f, 0.52f});
    const float shackle = std::abs(Disc(p, {0.5f, 0.56f + lift}, 0.17f)) - 0.04f;
    const float lower = p.y < 0.56f + lift ? 1.0f : shackle;
    const float legs = std::min(Capsule(p, {0.33f, 0.5f}, {0.33f, 0.56f + lift}, 0.04f),
                                Capsule(p, {0.67f, 0.5f + lift}, {0.67f, 0.56f + lift}, 0.04f));
    return std::min({body, lower, legs});
}

PvrWriter::Image LockIcon()
{
    return White([](const glm::vec2& p) { return Padlock(p, 0.0f); });
}

PvrWriter::Image UnlockIcon()
{
    return White([](const glm::vec2& p) { return Padlock(p, 0.12f); });
}

// A bin: lid and body with two grooves cut out.
PvrWriter::Image TrashIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float lid = Capsule(p, {0.22f, 0.74f}, {0.78f, 0.74f}, 0.04f);
            const float body =
                Convex(p, {{0.28f, 0.66f}, {0.72f, 0.66f}, {0.66f, 0.16f}, {0.34f, 0.16f}});
            const float grooves = std::min(Capsule(p, {0.43f, 0.58f}, {0.43f, 0.25f}, 0.025f),
                                           Capsule(p, {0.57f, 0.58f}, {0.57f, 0.25f}, 0.025f));
            return std::min(lid, std::max(body, -grooves));
        });
}

// A dropper: a bulb and a slanted tube.
PvrWriter::Image ColorPickerIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Disc(p, {0.72f, 0.72f}, 0.13f),
                            Capsule(p, {0.64f, 0.64f}, {0.22f, 0.22f}, 0.05f));
        });
}

// Two discs joined into one.
PvrWriter::Image MergeIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({Disc(p, {0.32f, 0.5f}, 0.16f), Disc(p, {0.68f, 0.5f}, 0.16f),
                             Box(p, {0.32f, 0.4f}, {0.68f, 0.6f})});
        });
}

// A new region: a box drawn from one corner with a plus beside it.
PvrWriter::Image NewRoiIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({RoiBox(p, {0.15f, 0.15f}, {0.6f, 0.6f}, 0.035f),
                             Capsule(p, {0.62f, 0.8f}, {0.9f, 0.8f}, 0.04f),
                             Capsule(p, {0.76f, 0.66f}, {0.76f, 0.94f}, 0.04f)});
        });
}

// Resizing by a corner: a diagonal with an arrow head at each end.
PvrWriter::Image ResizeIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 d = glm::normalize(glm::vec2(1.0f));
            return std::min({Capsule(p, {0.3f, 0.3f}, {0.7f, 0.7f}, 0.04f),
                             ArrowHead(p, {0.82f, 0.82f}, d), ArrowHead(p, {0.18f, 0.18f}, -d)});
        });
}

// The podium's previous and next buttons: a shaft with a head pointing left or right,
// 256 texels square (the podium draws the whole texture).
PvrWriter::Image StepArrow(float direction)
{
    return Draw(
        [direction](const glm::vec2& p, float n)
        {
            const glm::vec2 d(direction, 0.0f);
            const float shaft = Capsule(p, {0.5f - 0.28f * direction, 0.5f},
                                        {0.5f + 0.1f * direction, 0.5f}, 0.06f);
            const float head = ArrowHead(p, glm::vec2(0.5f) + 0.32f * d, d);
            return glm::vec4(1.0f, 1.0f, 1.0f, Coverage(std::min(shaft, head), n));
        },
        256);
}

// Dragging an edge: a bar with arrows up and down.
PvrWriter::Image DragIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({Capsule(p, {0.2f, 0.5f}, {0.8f, 0.5f}, 0.04f),
                             Capsule(p, {0.5f, 0.3f}, {0.5f, 0.7f}, 0.035f),
                             ArrowHead(p, {0.5f, 0.86f}, {0.0f, 1.0f}),
                             ArrowHead(p, {0.5f, 0.14f}, {0.0f, -1.0f})});
        });
}

// An eraser: a slanted block with its working end cut off.
PvrWriter::Image EraseIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float block = Convex(p, {{0.2f, 0.4f}, {0.5f, 0.1f}, {0.8f, 0.4f}, {0.5f, 0.7f}});
            const float line = Capsule(p, {0.15f, 0.12f}, {0.85f, 0.12f}, 0.025f);
            return std::min(block, line);
        });
}

// Several channels: red, green and blue discs that add up to white where all three meet.
PvrWriter::Image MultiChannel()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float red = Coverage(Disc(p, {0.5f, 0.64f}, 0.24f), n);
            const float green = Coverage(Disc(p, {0.37f, 0.41f}, 0.24f), n);
            const float blue = Coverage(Disc(p, {0.63f, 0.41f}, 0.24f), n);
            const glm::vec3 rgb(red + 0.15f * (green + blue), green + 0.15f * (red + blue),
                                blue + 0.15f * (red + green));
            const float alpha = std::max({red, green, blue});
            return glm::vec4(alpha > 0.0f ? rgb / alpha : rgb, alpha);
        });
}

// The brightest value along each ray: bars of differing height under a line at the tallest.
PvrWriter::Image MaximumProjection()
{
    return White(
        [](const glm::vec2& p)
        {
            const float tops[4] = {0.42f, 0.7f, 0.54f, 0.34f};
            float d = Capsule(p, {0.16f, 0.8f}, {0.84f, 0.8f}, 0.025f);
            for (int i = 0; i < 4; ++i)
            {
                const float x = 0.26f + 0.16f * float(i);
                d = std::min(d, Box(p, {x - 0.055f, 0.16f}, {x + 0.055f, tops[i]}));
            }
            return d;
        });
}

// The surface render: a ring, the outline of a solid seen from outside.
PvrWriter::Image SurfaceRender()
{
    return White([](const glm::vec2& p) { return std::abs(Disc(p, {0.5f, 0.5f}, 0.3f)) - 0.05f; });
}

// The average render: three bars of equal height under a level line.
PvrWriter::Image AverageRender()
{
    return White(
        [](const glm::vec2& p)
        {
            float d = Capsule(p, {0.16f, 0.62f}, {0.84f, 0.62f}, 0.025f);
            for (int i = 0; i < 3; ++i)
            {
                const float x = 0.3f + 0.2f * float(i);
                d = std::min(d, Box(p, {x - 0.06f, 0.16f}, {x + 0.06f, 0.5f}));
            }
            return d;
        });
}

// Absorption: a ray that enters a block and leaves it thinner and fainter.
PvrWriter::Image Absorption()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float block = Box(p, {0.34f, 0.28f}, {0.62f, 0.72f});
            const glm::vec4 inside(1.0f, 1.0f, 1.0f, 0.45f * Coverage(block, n));
            const glm::vec4 rim(1.0f, 1.0f, 1.0f, Coverage(std::abs(block) - 0.02f, n));
            const glm::vec4 in(1.0f, 1.0f, 1.0f,
                               Coverage(Capsule(p, {0.06f, 0.5f}, {0.3f, 0.5f}, 0.05f), n));
            const float out = std::min(Capsule(p, {0.66f, 0.5f}, {0.82f, 0.5f}, 0.022f),
                                       ArrowHead(p, {0.95f, 0.5f}, {1.0f, 0.0f}));
            const glm::vec4 faint(1.0f, 1.0f, 1.0f, 0.6f * Coverage(out, n));
            return Over(rim, Over(in, Over(faint, inside)));
        });
}

// The emission model: a glowing sun.
PvrWriter::Image Emission()
{
    return White(
        [](const glm::vec2& p)
        {
            float d = Disc(p, {0.5f, 0.5f}, 0.16f);
            for (int i = 0; i < 8; ++i)
            {
                const float a = float(i) * 0.7853982f;
                const glm::vec2 u(std::cos(a), std::sin(a));
                d = std::min(d, Capsule(p, glm::vec2(0.5f) + 0.25f * u, glm::vec2(0.5f) + 0.38f * u,
                                        0.035f));
            }
            return d;
        });
}

// A gradient map: a wedge that grows and brightens from left to right.
PvrWriter::Image GradientMap()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float wedge = Convex(p, {{0.12f, 0.24f}, {0.88f, 0.24f}, {0.88f, 0.76f}});
            const float ramp = 0.25f + 0.75f * std::clamp((p.x - 0.12f) / 0.76f, 0.0f, 1.0f);
            return glm::vec4(1.0f, 1.0f, 1.0f, ramp * Coverage(wedge, n));
        });
}

// A value map: a bar of colours from deep blue through green and yellow to red.
PvrWriter::Image ValueMap()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float bar = Box(p, {0.12f, 0.34f}, {0.88f, 0.66f});
            const float t = std::clamp((p.x - 0.12f) / 0.76f, 0.0f, 1.0f);
            const glm::vec3 stops[5] = {{0.15f, 0.2f, 0.85f},
                                        {0.1f, 0.75f, 0.9f},
                                        {0.2f, 0.8f, 0.25f},
                                        {0.95f, 0.85f, 0.15f},
                                        {0.9f, 0.2f, 0.1f}};
            const float s = t * 4.0f;
            const int i = std::min(int(s), 3);
            const glm::vec3 colour = glm::mix(stops[i], stops[i + 1], s - float(i));
            const glm::vec4 fill(colour, Coverage(bar, n));
            const glm::vec4 rim(1.0f, 1.0f, 1.0f, Coverage(std::abs(bar) - 0.02f, n));
            return Over(rim, fill);
        });
}

// A depth map: three sheets one behind the other, fainter with depth.
PvrWriter::Image DepthMap()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            glm::vec4 c(0.0f);
            const float opacity[3] = {0.3f, 0.6f, 1.0f};
            for (int i = 0; i < 3; ++i)
            {
                const glm::vec2 centre = glm::vec2(0.64f) - 0.13f * float(i);
                const float sheet = Box(p, centre - 0.2f, centre + 0.2f);
                c = Over(glm::vec4(1.0f, 1.0f, 1.0f, opacity[i] * Coverage(sheet, n)), c);
            }
            return c;
        });
}

// The pointer's spot on a panel: a white dot in a darker ring, opaque at the middle and
// fading at its rim so that it reads on light and dark panels alike.
PvrWriter::Image LaserPointer()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float d = Disc(p, glm::vec2(0.5f), 0.3f);
            const glm::vec4 ring(0.1f, 0.3f, 0.45f,
                                 0.8f * Coverage(Disc(p, glm::vec2(0.5f), 0.46f), n));
            const glm::vec4 dot(1.0f, 1.0f, 1.0f, Coverage(d, n));
            return Over(dot, ring);
        },
        64);
}

// A radial menu's face: a ring cut into eight sections by thin gaps.
PvrWriter::Image FixedRadialMenu()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const glm::vec2 q = p - glm::vec2(0.5f);
            const float radius = glm::length(q);
            const float ring = std::max(radius - 0.48f, 0.3f - radius);
            float gap = 1.0f;
            for (int i = 0; i < 4; ++i)
            {
                const float angle = 0.3926991f + 0.7853982f * float(i);
                const glm::vec2 axis(std::cos(angle), std::sin(angle));
                gap = std::min(gap, std::abs(q.x * axis.y - q.y * axis.x) - 0.01f);
            }
            const float shape = std::max(ring, -gap);
            return glm::vec4(0.85f, 0.85f, 0.85f, 0.6f * Coverage(shape, n));
        },
        128);
}
// The menu panels' controls: the pin of the panel (struck through while pinned), play and
// pause, sound and mute, and the eye of a tool menu (closed by a lock while locked).
float Pin(const glm::vec2& p)
{
    const float head = Disc(p, {0.5f, 0.68f}, 0.17f);
    const float needle = Capsule(p, {0.5f, 0.55f}, {0.5f, 0.14f}, 0.045f);
    return std::min(head, needle);
}

PvrWriter::Image PinIcon()
{
    return White(Pin);
}

PvrWriter::Image PinOffIcon()
{
    return White(
        [](const glm::vec2& p) {
            return std::min(Pin(p), Capsule(p, {0.18f, 0.18f}, {0.82f, 0.82f}, 0.05f));
        });
}

PvrWriter::Image PlayIcon()
{
    return White(
        [](const glm::vec2& p) {
            return Convex(p, {{0.3f, 0.2f}, {0.8f, 0.5f}, {0.3f, 0.8f}});
        });
}

PvrWriter::Image PauseIcon()
{
    return White(
        [](const glm::vec2& p) {
            return std::min(Box(p, {0.26f, 0.2f}, {0.42f, 0.8f}),
                            Box(p, {0.58f, 0.2f}, {0.74f, 0.8f}));
        });
}

float Speaker(const glm::vec2& p)
{
    return std::min(Box(p, {0.14f, 0.38f}, {0.3f, 0.62f}),
                    Convex(p, {{0.28f, 0.38f}, {0.52f, 0.18f}, {0.52f, 0.82f}, {0.28f, 0.62f}}));
}

PvrWriter::Image SoundIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 q = p - glm::vec2(0.5f, 0.5f);
            const float r = glm::length(q);
            float wave = std::max(std::abs(r - 0.2f) - 0.035f, 0.02f - q.x * 2.0f);
            wave = std::min(wave, std::max(std::abs(r - 0.33f) - 0.035f, 0.02f - q.x * 2.0f));
            wave = std::max(wave, std::abs(q.y) - 0.75f * q.x);
            return std::min(Speaker(p), wave);
        });
}

PvrWriter::Image MuteIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float cross = std::min(Capsule(p, {0.62f, 0.36f}, {0.86f, 0.64f}, 0.04f),
                                         Capsule(p, {0.62f, 0.64f}, {0.86f, 0.36f}, 0.04f));
            return std::min(Speaker(p), cross);
        });
}

float Eye(const glm::vec2& p)
{
    const float outline = std::max(Disc(p, {0.5f, 0.2f}, 0.45f), Disc(p, {0.5f, 0.8f}, 0.45f));
    return std::min(std::max(outline, 0.26f - Disc(p, {0.5f, 0.5f}, 0.0f)),
                    Disc(p, {0.5f, 0.5f}, 0.12f));
}

PvrWriter::Image VisibleIcon()
{
    return White(Eye);
}

PvrWriter::Image LockVisibleIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 q = (p - glm::vec2(0.0f, 0.12f)) * glm::vec2(1.0f, 1.4f);
            const float shackle =
                std::max(std::abs(Disc(p, {0.74f, 0.34f}, 0.08f)) - 0.025f, 0.34f - p.y);
            const float body = Box(p, {0.62f, 0.1f}, {0.86f, 0.32f});
            return std::min(Eye(q), std::min(shackle, body));
        });
}

// The skeleton tool: three nodes joined by two segments, branching.
PvrWriter::Image SkeletonTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float nodes =
                std::min({Disc(p, {0.22f, 0.24f}, 0.09f), Disc(p, {0.5f, 0.56f}, 0.09f),
                          Disc(p, {0.8f, 0.3f}, 0.09f), Disc(p, {0.62f, 0.84f}, 0.09f)});
            const float edges = std::min({Capsule(p, {0.22f, 0.24f}, {0.5f, 0.56f}, 0.03f),
                                          Capsule(p, {0.5f, 0.56f}, {0.8f, 0.3f}, 0.03f),
                                          Capsule(p, {0.5f, 0.56f}, {0.62f, 0.84f}, 0.03f)});
            return std::min(nodes, edges);
        });
}

// The proofread tool: the skeleton icon's tree with a ring around its visited leaf.
PvrWriter::Image ProofreadTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float nodes =
                std::min({Disc(p, {0.22f, 0.24f}, 0.07f), Disc(p, {0.5f, 0.56f}, 0.07f),
                          Disc(p, {0.8f, 0.3f}, 0.07f), Disc(p, {0.62f, 0.84f}, 0.07f)});
            const float edges = std::min({Capsule(p, {0.22f, 0.24f}, {0.5f, 0.56f}, 0.03f),
                                          Capsule(p, {0.5f, 0.56f}, {0.8f, 0.3f}, 0.03f),
                                          Capsule(p, {0.5f, 0.56f}, {0.62f, 0.84f}, 0.03f)});
            const float ring = std::abs(Disc(p, {0.8f, 0.3f}, 0.14f)) - 0.025f;
            return std::min({nodes, edges, ring});
        });
}

// The multivariate data tool: a scatter of dots over two axes.
PvrWriter::Image MultivariateDataTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float axes = std::min(Capsule(p, {0.14f, 0.14f}, {0.14f, 0.88f}, 0.03f),
                                        Capsule(p, {0.14f, 0.14f}, {0.88f, 0.14f}, 0.03f));
            const float dots =
                std::min({Disc(p, {0.34f, 0.32f}, 0.06f), Disc(p, {0.5f, 0.5f}, 0.06f),
                          Disc(p, {0.62f, 0.42f}, 0.06f), Disc(p, {0.72f, 0.7f}, 0.06f),
                          Disc(p, {0.44f, 0.66f}, 0.06f)});
            return std::min(axes, dots);
        });
}

// The ray caster's save button: a box with a dot in it.
PvrWriter::Image SaveSiteIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 d = glm::abs(p - glm::vec2(0.5f)) - glm::vec2(0.32f);
            const float box = std::abs(std::max(d.x, d.y)) - 0.035f;
            return std::min(box, Disc(p, {0.5f, 0.5f}, 0.1f));
        });
}

// The onion tracker tool: three nested rings, the layers of frames around a point.
PvrWriter::Image OnionTrackerTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float d = glm::length(p - glm::vec2(0.5f));
            return std::min({std::abs(d - 0.38f) - 0.03f, std::abs(d - 0.24f) - 0.03f, d - 0.08f});
        });
}

PvrWriter::Image CheckMarkIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Capsule(p, {0.2f, 0.5f}, {0.42f, 0.26f}, 0.06f),
                            Capsule(p, {0.42f, 0.26f}, {0.82f, 0.76f}, 0.06f));
        });
}

// The check mark in a colour (the counting tool's two point lists).
PvrWriter::Image TintedCheckMark(const glm::vec3& rgb)
{
    return Draw(
        [&](const glm::vec2& p, float n)
        {
            const float d = std::min(Capsule(p, {0.2f, 0.5f}, {0.42f, 0.26f}, 0.06f),
                                     Capsule(p, {0.42f, 0.26f}, {0.82f, 0.76f}, 0.06f));
            return glm::vec4(rgb, Coverage(d, n));
        });
}

// Points outside the region of interest: the eye beside the corner of a box, crossed out
// when they are hidden.
PvrWriter::Image OutsideRoiIcon(bool hidden)
{
    return White(
        [hidden](const glm::vec2& p)
        {
            const glm::vec2 q = (p - glm::vec2(0.0f, 0.15f)) * glm::vec2(1.0f, 1.3f);
            const float frame = std::min(Capsule(p, {0.1f, 0.9f}, {0.9f, 0.9f}, 0.025f),
                                         Capsule(p, {0.9f, 0.9f}, {0.9f, 0.1f}, 0.025f));
            const float mark = std::min(Eye(q), frame);
            return hidden ? std::min(mark, Capsule(p, {0.15f, 0.15f}, {0.85f, 0.85f}, 0.05f))
                          : mark;
        });
}

// Undo: three quarters of a ring with an arrow head at its open end.
PvrWriter::Image SpinIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 q = p - glm::vec2(0.5f, 0.5f);
            const float ring = std::max(std::abs(glm::length(q) - 0.26f) - 0.05f,
                                        std::min(q.x, q.y) > 0.0f ? 1.0f : -1.0f);
            const float head = Convex(p, {{0.64f, 0.86f}, {0.9f, 0.76f}, {0.66f, 0.6f}});
            return std::min(ring, head);
        });
}

float Arrow(const glm::vec2& p)
{
    return std::min(Capsule(p, {0.2f, 0.2f}, {0.66f, 0.66f}, 0.05f),
                    Convex(p, {{0.82f, 0.82f}, {0.5f, 0.76f}, {0.76f, 0.5f}}));
}

PvrWriter::Image ArrowCrossedIcon()
{
    return White(
        [](const glm::vec2& p) {
            return std::min(Arrow(p), Capsule(p, {0.2f, 0.8f}, {0.8f, 0.2f}, 0.05f));
        });
}

// The VR switch of the start screen: a headset's visor with its two lenses, crossed out
// when VR is off, drawn as an outline while a device is being chosen and filled once one
// is in use.
float Visor(const glm::vec2& p)
{
    return Box(p, glm::vec2(0.14f, 0.32f), glm::vec2(0.86f, 0.68f)) - 0.06f;
}

float Lenses(const glm::vec2& p)
{
    return std::min(Disc(p, glm::vec2(0.34f, 0.5f), 0.1f), Disc(p, glm::vec2(0.66f, 0.5f), 0.1f));
}

// The cut-plane tool's radial icons and blade.
float SlantedPlane(const glm::vec2& p)
{
    return Convex(p, {{0.08f, 0.3f}, {0.6f, 0.3f}, {0.92f, 0.6f}, {0.4f, 0.6f}});
}

float Padlock(const glm::vec2& p)
{
    const float body = Box(p, {0.3f, 0.15f}, {0.7f, 0.5f});
    const float shackle = std::max(std::abs(Disc(p, {0.5f, 0.55f}, 0.15f)) - 0.04f, 0.5f - p.y);
    return std::min(body, shackle);
}

// Keep the cut and go on to the next slot: a plane with a padlock.
PvrWriter::Image CutplaneLockCut()
{
    return White(
        [](const glm::vec2& p)
        { return std::min(std::abs(SlantedPlane(p)) - 0.025f, Padlock(p * 1.6f - 0.3f)); });
}

// Reset the cuts: a plane crossed out.
PvrWriter::Image CutplaneResetCut()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({std::abs(SlantedPlane(p)) - 0.025f,
                             Capsule(p, {0.2f, 0.2f}, {0.8f, 0.8f}, 0.04f),
                             Capsule(p, {0.2f, 0.8f}, {0.8f, 0.2f}, 0.04f)});
        });
}

// Two facing planes (a slab), filled when on.
PvrWriter::Image CutplaneSlab(bool on)
{
    return Draw(
        [on](const glm::vec2& p, float n)
        {
            const float low = SlantedPlane(p + glm::vec2(0.0f, 0.12f));
            const float high = SlantedPlane(p - glm::vec2(0.0f, 0.12f));
            const float rims = std::min(std::abs(low), std::abs(high)) - 0.025f;
            const glm::vec4 fill(1.0f, 1.0f, 1.0f,
                                 on ? 0.4f * Coverage(std::min(low, high), n) : 0.0f);
            return Over(glm::vec4(1.0f, 1.0f, 1.0f, Coverage(rims, n)), fill);
        });
}

// The raw-data patch: a square of a few grey cells, crossed out when off.
PvrWriter::Image CutplanePatch(bool on)
{
    return Draw(
        [on](const glm::vec2& p, float n)
        {
            const float square = Box(p, {0.2f, 0.2f}, {0.8f, 0.8f});
            const float rim = std::abs(square) - 0.025f;
            const glm::ivec2 cell = glm::ivec2(glm::floor(p * 5.0f));
            const float shade = ((cell.x + cell.y) % 2 == 0) ? 0.7f : 0.35f;
            glm::vec4 colour = Over(glm::vec4(1.0f, 1.0f, 1.0f, Coverage(rim, n)),
                                    glm::vec4(shade, shade, shade, Coverage(square, n)));
            if (!on)
                colour =
                    Over(glm::vec4(1.0f, 1.0f, 1.0f,
                                   Coverage(Capsule(p, {0.15f, 0.85f}, {0.85f, 0.15f}, 0.04f), n)),
                         colour);
            return colour;
        });
}

// The blade drawn in front of the controller: a pale translucent triangle with a bright edge.
PvrWriter::Image CutplaneBlades()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const float blade = Convex(p, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}});
            const float edge = std::abs(blade) - 0.02f;
            return Over(glm::vec4(0.8f, 0.9f, 1.0f, Coverage(edge, n)),
                        glm::vec4(0.6f, 0.8f, 1.0f, 0.35f * Coverage(blade, n)));
        });
}

// Arrows for stepping back and forth.
PvrWriter::Image StepArrow(bool forward)
{
    return White(
        [forward](const glm::vec2& p)
        {
            const glm::vec2 q = forward ? p : glm::vec2(1.0f - p.x, p.y);
            return std::min(Capsule(q, {0.2f, 0.5f}, {0.65f, 0.5f}, 0.05f),
                            ArrowHead(q, {0.85f, 0.5f}, {1.0f, 0.0f}));
        });
}

PvrWriter::Image Cross()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Capsule(p, {0.25f, 0.25f}, {0.75f, 0.75f}, 0.06f),
                            Capsule(p, {0.25f, 0.75f}, {0.75f, 0.25f}, 0.06f));
        });
}

// The flat brush: a filled square.
PvrWriter::Image FlatBrush()
{
    return White([](const glm::vec2& p) { return Box(p, {0.25f, 0.25f}, {0.75f, 0.75f}); });
}

// The cubic brush: a cube in outline.
PvrWriter::Image CubeBrush()
{
    return White(
        [](const glm::vec2& p)
        {
            const float front = std::abs(Box(p, {0.2f, 0.2f}, {0.65f, 0.65f})) - 0.025f;
            const float back = std::abs(Box(p, {0.35f, 0.35f}, {0.8f, 0.8f})) - 0.025f;
            return std::min({front, back, Capsule(p, {0.2f, 0.65f}, {0.35f, 0.8f}, 0.025f),
                             Capsule(p, {0.65f, 0.65f}, {0.8f, 0.8f}, 0.025f),
                             Capsule(p, {0.65f, 0.2f}, {0.8f, 0.35f}, 0.025f)});
        });
}

// Hide: the eye crossed out.
PvrWriter::Image HiddenIcon()
{
    return White(
        [](const glm::vec2& p) {
            return std::min(Eye(p), Capsule(p, {0.15f, 0.15f}, {0.85f, 0.85f}, 0.05f));
        });
}

PvrWriter::Image DecoratorArrow()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Capsule(p, {0.2f, 0.2f}, {0.65f, 0.65f}, 0.05f),
                            ArrowHead(p, {0.82f, 0.82f}, glm::normalize(glm::vec2(1.0f))));
        });
}

PvrWriter::Image DecoratorBox()
{
    return White(
        [](const glm::vec2& p) {
            return std::abs(Box(p, {0.2f, 0.25f}, {0.8f, 0.75f})) - 0.04f;
        });
}

// The drawing tool: a stroke under a pen.
PvrWriter::Image DrawingTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float wave = std::abs(p.y - 0.25f - 0.08f * std::sin(p.x * 12.0f)) - 0.035f;
            const float stroke = std::max(wave, std::max(0.1f - p.x, p.x - 0.6f));
            return std::min(stroke, Capsule(p, {0.62f, 0.32f}, {0.88f, 0.85f}, 0.06f));
        });
}

// The decorator tool: an arrow pointing into a box.
PvrWriter::Image DecoratorTool()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({std::abs(Box(p, {0.45f, 0.45f}, {0.9f, 0.9f})) - 0.035f,
                             Capsule(p, {0.1f, 0.1f}, {0.45f, 0.45f}, 0.04f),
                             ArrowHead(p, {0.6f, 0.6f}, glm::normalize(glm::vec2(1.0f)))});
        });
}

PvrWriter::Image HeadsetOff()
{
    return White(
        [](const glm::vec2& p)
        {
            const float outline = std::abs(Visor(p)) - 0.035f;
            const float slash = Capsule(p, glm::vec2(0.18f, 0.16f), glm::vec2(0.82f, 0.84f), 0.04f);
            return std::min(std::min(outline, slash), Lenses(p));
        });
}

PvrWriter::Image HeadsetNotSelected()
{
    return White([](const glm::vec2& p)
                 { return std::min(std::abs(Visor(p)) - 0.035f, Lenses(p)); });
}

PvrWriter::Image HeadsetOn()
{
    return White([](const glm::vec2& p) { return std::max(Visor(p), -Lenses(p)); });
}
// One digit of the wristwatch's seven-segment display: the lit segments bright, the others
// faint, on a dark ground (the watch face shows through nothing).
PvrWriter::Image SevenSegment(int digit)
{
    // Segments a (top) to g (middle), clockwise from the top, as segment endpoints.
    static const glm::vec2 kEnds[7][2] = {
        {{0.32f, 0.84f}, {0.68f, 0.84f}}, {{0.72f, 0.80f}, {0.72f, 0.54f}},
        {{0.72f, 0.46f}, {0.72f, 0.20f}}, {{0.32f, 0.16f}, {0.68f, 0.16f}},
        {{0.28f, 0.46f}, {0.28f, 0.20f}}, {{0.28f, 0.80f}, {0.28f, 0.54f}},
        {{0.32f, 0.50f}, {0.68f, 0.50f}}};
    static const char* const kLit[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                         "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    const std::string lit = kLit[digit];
    return Draw(
        [lit](const glm::vec2& p, float n)
        {
            glm::vec4 color(0.02f, 0.03f, 0.02f, 1.0f);
            for (int segment = 0; segment < 7; ++segment)
            {
                const bool on = lit.find(char('a' + segment)) != std::string::npos;
                const float d = Capsule(p, kEnds[segment][0], kEnds[segment][1], 0.045f);
                const glm::vec4 mark =
                    on ? glm::vec4(0.2f, 1.0f, 0.45f, 1.0f) : glm::vec4(0.08f, 0.14f, 0.1f, 1.0f);
                color = Over(glm::vec4(glm::vec3(mark), Coverage(d, n)), color);
            }
            return color;
        },
        64);
}

// The transformation tool's radial buttons.
// Teleport: an arc from the hand down to a ring on the floor.
PvrWriter::Image TransformationTeleport()
{
    return White(
        [](const glm::vec2& p)
        {
            const float arc = std::abs(Disc(p, {0.62f, 0.3f}, 0.42f)) - 0.035f;
            const float upper = p.y < 0.3f || p.x > 0.62f ? 1.0f : arc;
            const float ring = std::abs(Disc(p, {0.22f, 0.2f}, 0.1f)) - 0.03f;
            return std::min(upper, ring);
        });
}

// Reset surfaces: a triangle under a turning arrow.
PvrWriter::Image TransformationResetMesh()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 a(0.3f, 0.25f), b(0.7f, 0.25f), c(0.5f, 0.58f);
            const float mesh = std::min(
                {Capsule(p, a, b, 0.035f), Capsule(p, b, c, 0.035f), Capsule(p, c, a, 0.035f)});
            const float ring = std::abs(Disc(p, {0.5f, 0.45f}, 0.36f)) - 0.03f;
            const float open = p.y > 0.45f && p.x > 0.5f ? 1.0f : ring;
            return std::min({mesh, open, ArrowHead(p, {0.86f, 0.5f}, {0.0f, 1.0f})});
        });
}

// The pointer ray: a beam from the lower left with a spot at its end.
PvrWriter::Image TransformationLaserPointer()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Capsule(p, {0.15f, 0.15f}, {0.7f, 0.7f}, 0.035f),
                            Disc(p, {0.78f, 0.78f}, 0.09f));
        });
}

// Surfaces only, on: two meshed triangles, filled.
PvrWriter::Image TransformationSurfaceOnlyOn()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const glm::vec2 a(0.2f, 0.25f), b(0.8f, 0.25f), c(0.5f, 0.78f);
            const float shape = Convex(p, {a, b, c});
            const float edges = std::abs(shape) - 0.03f;
            const glm::vec4 fill(1.0f, 1.0f, 1.0f, 0.45f * Coverage(shape, n));
            return Over(glm::vec4(1.0f, 1.0f, 1.0f, Coverage(edges, n)), fill);
        });
}

// Surfaces only, off: the triangle's edges alone, crossed out.
PvrWriter::Image TransformationSurfaceOnlyOff()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 a(0.2f, 0.25f), b(0.8f, 0.25f), c(0.5f, 0.78f);
            const float edges = std::abs(Convex(p, {a, b, c})) - 0.03f;
            return std::min(edges, Capsule(p, {0.15f, 0.85f}, {0.85f, 0.15f}, 0.035f));
        });
}

// Rotate data: a box inside an arrow running round it.
PvrWriter::Image RotateData()
{
    return White(
        [](const glm::vec2& p)
        {
            const float box = std::abs(Box(p, {0.38f, 0.38f}, {0.62f, 0.62f})) - 0.03f;
            const float ring = std::abs(Disc(p, {0.5f, 0.5f}, 0.34f)) - 0.03f;
            const float open = p.y < 0.5f && p.x > 0.5f ? 1.0f : ring;
            return std::min({box, open, ArrowHead(p, {0.84f, 0.46f}, {0.0f, -1.0f})});
        });
}
// The placeholder of a project (and of a narration) without a picture: the outline of a
// volume's box over a dark ground, a card until the thumbnail arrives.
PvrWriter::Image ProjectThumbnail()
{
    return Draw(
        [](const glm::vec2& p, float n)
        {
            const glm::vec2 a(0.25f, 0.22f), b(0.65f, 0.22f), c(0.65f, 0.62f), d(0.25f, 0.62f);
            const glm::vec2 o(0.13f, 0.13f);
            const float edges =
                std::min({Capsule(p, a, b, 0.02f), Capsule(p, b, c, 0.02f), Capsule(p, c, d, 0.02f),
                          Capsule(p, d, a, 0.02f), Capsule(p, a + o, b + o, 0.02f),
                          Capsule(p, b + o, c + o, 0.02f), Capsule(p, c + o, d + o, 0.02f),
                          Capsule(p, d + o, a + o, 0.02f), Capsule(p, a, a + o, 0.02f),
                          Capsule(p, b, b + o, 0.02f), Capsule(p, c, c + o, 0.02f),
                          Capsule(p, d, d + o, 0.02f)});
            const glm::vec4 ground(0.16f, 0.18f, 0.22f, 1.0f);
            const glm::vec4 line(0.55f, 0.75f, 1.0f, Coverage(edges, n));
            return Over(line, ground);
        },
        106);
}

// The presenter of a presentation: a head over shoulders.
PvrWriter::Image PresenterIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float head = Disc(p, {0.5f, 0.66f}, 0.16f);
            const float body = std::max(Disc(p, {0.5f, 0.16f}, 0.32f), 0.36f - p.y);
            return std::min(head, body);
        });
}

// A closed folder: the tab and the body.
float FolderShape(const glm::vec2& p)
{
    const float tab = Box(p, {0.14f, 0.66f}, {0.44f, 0.76f});
    const float body = Box(p, {0.14f, 0.24f}, {0.86f, 0.7f});
    return std::min(tab, body);
}

PvrWriter::Image FolderIcon()
{
    return White(FolderShape);
}

// The synced folder: the folder with a round arrow cut out of its body.
PvrWriter::Image SyncedFolderIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float ring = std::abs(Disc(p, {0.5f, 0.47f}, 0.13f)) - 0.03f;
            const float gap = Box(p, {0.5f, 0.47f}, {0.7f, 0.62f});
            const float arrow = std::max(ring, -gap);
            const float head = Convex(p, {{0.5f, 0.56f}, {0.62f, 0.64f}, {0.5f, 0.72f}});
            return std::max(FolderShape(p), -std::min(arrow, head));
        });
}

} // namespace

namespace Icons
{
PvrWriter::Image Draw(const Paint& paint, uint32_t size)
{
    PvrWriter::Image image;
    image.width = image.height = size;
    image.rgba.resize(size_t(size) * size * 4);
    const float n = float(size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            const glm::vec2 p((float(x) + 0.5f) / n, 1.0f - (float(y) + 0.5f) / n);
            const glm::vec4 c = glm::clamp(paint(p, n), glm::vec4(0.0f), glm::vec4(1.0f));
            uint8_t* texel = &image.rgba[(size_t(y) * size + x) * 4];
            for (int i = 0; i < 4; ++i)
                texel[i] = uint8_t(std::lround(c[i] * 255.0f));
        }
    return image;
}

// Recording: a filled disc.
PvrWriter::Image CaptureIcon()
{
    return White([](const glm::vec2& p) { return Disc(p, {0.5f, 0.5f}, 0.3f); });
}

// The microphone struck through: speaking is off.
PvrWriter::Image MicrophoneOff()
{
    const PvrWriter::Image mic = Microphone();
    const PvrWriter::Image bar = White(
        [](const glm::vec2& p) {
            return Capsule(p, {0.2f, 0.15f}, {0.8f, 0.85f}, 0.04f);
        });
    PvrWriter::Image out = mic;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = std::max(mic.rgba[i], bar.rgba[i]);
    return out;
}

// A burst of confetti: scattered small discs and strips.
PvrWriter::Image ConfettiIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({Disc(p, {0.3f, 0.7f}, 0.06f), Disc(p, {0.7f, 0.75f}, 0.05f),
                             Disc(p, {0.5f, 0.45f}, 0.06f), Disc(p, {0.25f, 0.3f}, 0.05f),
                             Capsule(p, {0.62f, 0.25f}, {0.75f, 0.38f}, 0.03f),
                             Capsule(p, {0.45f, 0.8f}, {0.52f, 0.68f}, 0.03f),
                             Capsule(p, {0.15f, 0.5f}, {0.22f, 0.58f}, 0.03f)});
        });
}

// The narrator tool: a play mark beside a microphone head.
PvrWriter::Image NarratorTool()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Convex(p, {{0.18f, 0.3f}, {0.45f, 0.5f}, {0.18f, 0.7f}}),
                            Capsule(p, {0.68f, 0.45f}, {0.68f, 0.7f}, 0.12f));
        });
}

// The multiplayer tool: two heads side by side.
PvrWriter::Image MultiplayerTool()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min({Disc(p, {0.33f, 0.62f}, 0.12f), Disc(p, {0.67f, 0.62f}, 0.12f),
                             Box(p, {0.18f, 0.22f}, {0.46f, 0.44f}),
                             Box(p, {0.54f, 0.22f}, {0.82f, 0.44f})});
        });
}

// The voice recorder tool: a microphone with a recording dot.
PvrWriter::Image VoiceRecorderTool()
{
    const PvrWriter::Image mic = Microphone();
    const PvrWriter::Image dot = White(
        [](const glm::vec2& p) {
            return Disc(p, {0.8f, 0.8f}, 0.1f);
        });
    PvrWriter::Image out = mic;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = std::max(mic.rgba[i], dot.rgba[i]);
    return out;
}

// A film camera: a body with a lens and the cone of its view (distances, negative inside).
float StudioCamera(const glm::vec2& p)
{
    return std::min({Box(p, {0.15f, 0.35f}, {0.62f, 0.68f}),
                     Convex(p, {{0.62f, 0.45f}, {0.88f, 0.3f}, {0.88f, 0.72f}, {0.62f, 0.58f}})});
}

// The sum of two masks: a pixel is covered when either covers it.
PvrWriter::Image Union(const PvrWriter::Image& a, const PvrWriter::Image& b)
{
    PvrWriter::Image out = a;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = std::max(a.rgba[i], b.rgba[i]);
    return out;
}

// The studio camera, struck through when it is off.
PvrWriter::Image DroneCamera(bool on)
{
    const PvrWriter::Image camera = White([](const glm::vec2& p) { return StudioCamera(p); });
    if (on)
        return camera;
    return Union(camera, White(
                             [](const glm::vec2& p) {
                                 return Capsule(p, {0.15f, 0.15f}, {0.85f, 0.85f}, 0.04f);
                             }));
}

// What the studio camera looks at: a person (head and shoulders) or a data cube.
PvrWriter::Image DroneFocus(bool user)
{
    if (user)
        return White(
            [](const glm::vec2& p) {
                return std::min(Disc(p, {0.5f, 0.32f}, 0.14f), Disc(p, {0.5f, 0.85f}, 0.32f));
            });
    return White(
        [](const glm::vec2& p)
        {
            return std::min(
                {Convex(p, {{0.2f, 0.35f}, {0.5f, 0.2f}, {0.8f, 0.35f}, {0.5f, 0.5f}}),
                 Convex(p, {{0.2f, 0.4f}, {0.47f, 0.55f}, {0.47f, 0.85f}, {0.2f, 0.7f}}),
                 Convex(p, {{0.53f, 0.55f}, {0.8f, 0.4f}, {0.8f, 0.7f}, {0.53f, 0.85f}})});
        });
}

// The selfie stick with an arrow that lengthens (up) or shortens (down) it.
PvrWriter::Image SelfieStick(bool up)
{
    return White(
        [up](const glm::vec2& p)
        {
            const float stick = Capsule(p, {0.3f, 0.85f}, {0.3f, 0.2f}, 0.05f);
            const glm::vec2 tip = up ? glm::vec2(0.7f, 0.2f) : glm::vec2(0.7f, 0.8f);
            const glm::vec2 direction = up ? glm::vec2(0.0f, -1.0f) : glm::vec2(0.0f, 1.0f);
            const float shaft = Capsule(p, {0.7f, 0.3f}, {0.7f, 0.7f}, 0.04f);
            return std::min({stick, shaft, ArrowHead(p, tip, direction)});
        });
}

// The drone director: the studio camera on its stick.
PvrWriter::Image DroneDirectorTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const glm::vec2 q = (p - glm::vec2(0.0f, -0.1f)) * 1.25f;
            return std::min(StudioCamera(q) / 1.25f,
                            Capsule(p, {0.3f, 0.7f}, {0.3f, 0.95f}, 0.05f));
        });
}

// The exercise creator: a question mark in a speech bubble.
PvrWriter::Image ExerciseCreatorTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float bubble =
                std::min(Disc(p, {0.5f, 0.45f}, 0.38f),
                         Convex(p, {{0.25f, 0.7f}, {0.4f, 0.78f}, {0.15f, 0.95f}}));
            const float mark = std::min({Capsule(p, {0.5f, 0.5f}, {0.5f, 0.55f}, 0.05f),
                                         Capsule(p, {0.4f, 0.3f}, {0.5f, 0.22f}, 0.05f),
                                         Capsule(p, {0.5f, 0.22f}, {0.6f, 0.32f}, 0.05f),
                                         Capsule(p, {0.6f, 0.32f}, {0.5f, 0.45f}, 0.05f),
                                         Disc(p, {0.5f, 0.66f}, 0.05f)});
            // The mark is cut out of the bubble.
            return std::max(bubble, -mark);
        });
}

// The camera tool: the studio camera's body without its cone, a lens cut out of it.
PvrWriter::Image CameraTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float body = std::min(Box(p, {0.15f, 0.3f}, {0.85f, 0.75f}),
                                        Box(p, {0.35f, 0.22f}, {0.55f, 0.32f}));
            return std::max(body, -Disc(p, {0.5f, 0.53f}, 0.13f));
        });
}

// The camera's flash: a bright disc fading towards its rim.
PvrWriter::Image CameraFlash()
{
    return White([](const glm::vec2& p) { return Disc(p, {0.5f, 0.5f}, 0.45f); });
}

// A television: the screen on a small stand.
PvrWriter::Image TvIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float screen = Box(p, {0.12f, 0.2f}, {0.88f, 0.68f});
            const float inside = Box(p, {0.18f, 0.26f}, {0.82f, 0.62f});
            return std::min({std::max(screen, -inside), Box(p, {0.45f, 0.68f}, {0.55f, 0.78f}),
                             Box(p, {0.3f, 0.78f}, {0.7f, 0.83f})});
        });
}

// The key-frame tool: a row of key-frame bars on a time line under a camera's frame.
PvrWriter::Image KeyFrameTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float line = Box(p, {0.1f, 0.72f}, {0.9f, 0.76f});
            const float bars = std::min({Box(p, {0.18f, 0.62f}, {0.26f, 0.86f}),
                                         Box(p, {0.46f, 0.62f}, {0.54f, 0.86f}),
                                         Box(p, {0.74f, 0.62f}, {0.82f, 0.86f})});
            const float frame = Box(p, {0.25f, 0.15f}, {0.75f, 0.5f});
            const float inside = Box(p, {0.31f, 0.21f}, {0.69f, 0.44f});
            return std::min({line, bars, std::max(frame, -inside)});
        });
}

// Adding a key frame from the previous camera: a filled disc inside a ring.
PvrWriter::Image CaptureButton()
{
    return White(
        [](const glm::vec2& p)
        {
            const float ring = std::max(Disc(p, {0.5f, 0.5f}, 0.4f), -Disc(p, {0.5f, 0.5f}, 0.33f));
            return std::min(ring, Disc(p, {0.5f, 0.5f}, 0.24f));
        });
}

// Mask: a filled blob inside a square outline, the voxels a mesh encloses.
PvrWriter::Image MaskIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float frame = std::min({Capsule(p, {0.16f, 0.16f}, {0.84f, 0.16f}, 0.035f),
                                          Capsule(p, {0.84f, 0.16f}, {0.84f, 0.84f}, 0.035f),
                                          Capsule(p, {0.84f, 0.84f}, {0.16f, 0.84f}, 0.035f),
                                          Capsule(p, {0.16f, 0.84f}, {0.16f, 0.16f}, 0.035f)});
            return std::min(frame,
                            std::min(Disc(p, {0.44f, 0.46f}, 0.2f), Disc(p, {0.6f, 0.58f}, 0.16f)));
        });
}

// Skip: two arrow heads pointing right.
PvrWriter::Image SkipIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            return std::min(Convex(p, {{0.18f, 0.22f}, {0.5f, 0.5f}, {0.18f, 0.78f}}),
                            Convex(p, {{0.5f, 0.22f}, {0.82f, 0.5f}, {0.5f, 0.78f}}));
        });
}

// The mesh selector: the mesh outline with a pointer ray reaching it.
PvrWriter::Image MeshSelectorTool()
{
    const PvrWriter::Image mesh = MeshIcon();
    const PvrWriter::Image ray = White(
        [](const glm::vec2& p) {
            return Capsule(p, {0.05f, 0.95f}, {0.42f, 0.58f}, 0.03f);
        });
    PvrWriter::Image out = mesh;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = std::max(mesh.rgba[i], ray.rgba[i]);
    return out;
}

// The mesh review tool: the mesh outline with a check mark.
PvrWriter::Image MeshReviewTool()
{
    const PvrWriter::Image mesh = MeshIcon();
    const PvrWriter::Image check = CheckMarkIcon();
    PvrWriter::Image out = mesh;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        out.rgba[i] = std::max(mesh.rgba[i], check.rgba[i]);
    return out;
}

// The block selector tool: a 3 x 3 grid of block outlines, two of them filled.
PvrWriter::Image BlockSelectorTool()
{
    return White(
        [](const glm::vec2& p)
        {
            float d = 1.0f;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    const glm::vec2 low(0.14f + 0.25f * float(i), 0.14f + 0.25f * float(j));
                    const float box = Box(p, low, low + glm::vec2(0.22f));
                    const bool filled = (i == 0 && j == 0) || (i == 1 && j == 0);
                    d = std::min(d, filled ? box
                                           : std::max(box, -Box(p, low + glm::vec2(0.04f),
                                                                low + glm::vec2(0.18f))));
                }
            return d;
        });
}

// The DVID slice tool: a tilted square slice with a hand-held stem.
PvrWriter::Image DVIDSliceTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float slice =
                Convex(p, {{0.2f, 0.3f}, {0.7f, 0.18f}, {0.82f, 0.62f}, {0.32f, 0.74f}});
            return std::min(slice, Capsule(p, {0.5f, 0.46f}, {0.5f, 0.92f}, 0.04f));
        });
}

// The mesh corrector: a ball cut by a line into two halves.
PvrWriter::Image MeshCorrectorTool()
{
    return White(
        [](const glm::vec2& p)
        {
            const float ball = Disc(p, {0.5f, 0.5f}, 0.34f);
            return std::max(ball, -Capsule(p, {0.2f, 0.78f}, {0.8f, 0.22f}, 0.03f));
        });
}

// Split mode: two half discs drawn apart.
PvrWriter::Image SplitMeshIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            const float left = std::max(Disc(p, {0.44f, 0.5f}, 0.3f), p.x - 0.42f);
            const float right = std::max(Disc(p, {0.56f, 0.5f}, 0.3f), 0.58f - p.x);
            return std::min(left, right);
        });
}

// Merge mode: two overlapping discs.
PvrWriter::Image MergeMeshIcon()
{
    return White(
        [](const glm::vec2& p) {
            return std::min(Disc(p, {0.38f, 0.5f}, 0.22f), Disc(p, {0.62f, 0.5f}, 0.22f));
        });
}

// Brush mode: a ring of dots around a brush tip.
PvrWriter::Image EraseVerticesIcon()
{
    return White(
        [](const glm::vec2& p)
        {
            float d = Disc(p, {0.5f, 0.5f}, 0.12f);
            for (int i = 0; i < 8; ++i)
            {
                const float a = 0.785398f * float(i);
                d = std::min(
                    d, Disc(p, {0.5f + 0.3f * std::cos(a), 0.5f + 0.3f * std::sin(a)}, 0.05f));
            }
            return d;
        });
}

std::vector<Icon> All()
{
    return {{"warningIconRed.pvr", Warning()},
            {"citationBackground.pvr", CitationBackground()},
            {"controllerMenuIcon.pvr", Menu()},
            {"controllerMicIcon.pvr", Microphone()},
            {"transformTool.pvr", TransformTool()},
            {"cutplaneTool.pvr", CutPlaneTool()},
            {"noTool.pvr", NoTool()},
            {"someMeshIcon.pvr", MeshIcon()},
            {"coordinateTool.pvr", CoordinateTool()},
            {"countingTool.pvr", CountingTool()},
            {"roiTool.pvr", RoiTool()},
            {"measuringTool.pvr", MeasuringTool()},
            {"labelTool.pvr", LabelTool()},
            {"blockSelectorTool.pvr", BlockSelectorTool()},
            {"dvidSliceTool.pvr", DVIDSliceTool()},
            {"meshCorrectorTool.pvr", MeshCorrectorTool()},
            {"splitMesh.pvr", SplitMeshIcon()},
            {"mergeMesh.pvr", MergeMeshIcon()},
            {"eraseVertices.pvr", EraseVerticesIcon()},
            {"Measure_Ruler.pvr", MeasureRuler()},
            {"Measure_Angle.pvr", MeasureAngle()},
            {"paint.pvr", PaintIcon()},
            {"new.pvr", NewIcon()},
            {"lock.pvr", LockIcon()},
            {"unlock.pvr", UnlockIcon()},
            {"trash.pvr", TrashIcon()},
            {"color_picker.pvr", ColorPickerIcon()},
            {"merge.pvr", MergeIcon()},
            {"x.pvr", Cross()},
            {"newROI.pvr", NewRoiIcon()},
            {"resize.pvr", ResizeIcon()},
            {"drag.pvr", DragIcon()},
            {"previous_icon.pvr", StepArrow(-1.0f)},
            {"next_icon.pvr", StepArrow(1.0f)},
            {"erase.pvr", EraseIcon()},
            {"colorrgb_icon.pvr", MultiChannel()},
            {"maxprojection_icon.pvr", MaximumProjection()},
            {"emission_icon.pvr", Absorption()},
            {"improvedemission_icon.pvr", Emission()},
            {"grad_icon.pvr", GradientMap()},
            {"colormap_icon.pvr", ValueMap()},
            {"zmap_icon.pvr", DepthMap()},
            {"surface_icon.pvr", SurfaceRender()},
            {"average_icon.pvr", AverageRender()},
            {"LaserPointer.pvr", LaserPointer()},
            {"fixedRadialMenu.pvr", FixedRadialMenu()},
            {"vr_icon_off.pvr", HeadsetOff()},
            {"vr_icon_notselected.pvr", HeadsetNotSelected()},
            {"vr_icon_on.pvr", HeadsetOn()},
            {"7_segment_0.pvr", SevenSegment(0)},
            {"7_segment_1.pvr", SevenSegment(1)},
            {"7_segment_2.pvr", SevenSegment(2)},
            {"7_segment_3.pvr", SevenSegment(3)},
            {"7_segment_4.pvr", SevenSegment(4)},
            {"7_segment_5.pvr", SevenSegment(5)},
            {"7_segment_6.pvr", SevenSegment(6)},
            {"7_segment_7.pvr", SevenSegment(7)},
            {"7_segment_8.pvr", SevenSegment(8)},
            {"7_segment_9.pvr", SevenSegment(9)},
            {"pin.pvr", PinIcon()},
            {"pin_off.pvr", PinOffIcon()},
            {"play_icon_white.pvr", PlayIcon()},
            {"pause_icon_white.pvr", PauseIcon()},
            {"sound.pvr", SoundIcon()},
            {"mute.pvr", MuteIcon()},
            {"visible.pvr", VisibleIcon()},
            {"lock_visible.pvr", LockVisibleIcon()},
            {"Cutplane_LockCut.pvr", CutplaneLockCut()},
            {"Cutplane_ResetCut.pvr", CutplaneResetCut()},
            {"Cutplane_SlabON.pvr", CutplaneSlab(true)},
            {"Cutplane_SlabOFF.pvr", CutplaneSlab(false)},
            {"Cutplane_PatchON.pvr", CutplanePatch(true)},
            {"Cutplane_PatchOFF.pvr", CutplanePatch(false)},
            {"CutplaneBlades.pvr", CutplaneBlades()},
            {"stopIcon.pvr", FlatBrush()},
            {"singleVolume.pvr", CubeBrush()},
            {"show.pvr", VisibleIcon()},
            {"hide.pvr", HiddenIcon()},
            {"Decorator_Arrow.pvr", DecoratorArrow()},
            {"Decorator_Box.pvr", DecoratorBox()},
            {"drawingTool.pvr", DrawingTool()},
            {"decoratorTool.pvr", DecoratorTool()},
            {"swcTool.pvr", SkeletonTool()},
            {"proofreadTool.pvr", ProofreadTool()},
            {"multivariateDataTool.pvr", MultivariateDataTool()},
            {"rayCasterTool.pvr", SelfieStick(false)},
            {"pointTracerTool.pvr", StepArrow(true)},
            {"onionTrackerTool.pvr", OnionTrackerTool()},
            {"roiButton.pvr", SaveSiteIcon()},
            {"checkMark.pvr", CheckMarkIcon()},
            {"checkMarkCyan.pvr", TintedCheckMark({0.0f, 1.0f, 1.0f})},
            {"checkMarkMagenta.pvr", TintedCheckMark({1.0f, 0.0f, 1.0f})},
            {"Counting_SHOWOutsideROI.pvr", OutsideRoiIcon(false)},
            {"Counting_HIDEOutsideROI.pvr", OutsideRoiIcon(true)},
            {"spin.pvr", SpinIcon()},
            {"Decorator_ArrowX.pvr", ArrowCrossedIcon()},
            {"Transformation_Teleport.pvr", TransformationTeleport()},
            {"Transformation_ResetMesh.pvr", TransformationResetMesh()},
            {"Transformation_LaserPointer.pvr", TransformationLaserPointer()},
            {"Transformation_SurfaceOnly_ON.pvr", TransformationSurfaceOnlyOn()},
            {"Transformation_SurfaceOnly_OFF.pvr", TransformationSurfaceOnlyOff()},
            {"RotateData.pvr", RotateData()},
            {"defaultProjectThumbnail.pvr", ProjectThumbnail()},
            {"veGuy.pvr", PresenterIcon()},
            {"folderClosed.pvr", FolderIcon()},
            {"folderClosedSynced.pvr", SyncedFolderIcon()},
            {"playIcon.pvr", PlayIcon()},
            {"pauseIcon.pvr", PauseIcon()},
            {"captureIcon.pvr", CaptureIcon()},
            {"micOn.pvr", Microphone()},
            {"micOff.pvr", MicrophoneOff()},
            {"confetti.pvr", ConfettiIcon()},
            {"narratorTool.pvr", NarratorTool()},
            {"multiplayerTool.pvr", MultiplayerTool()},
            {"voiceRecorderTool.pvr", VoiceRecorderTool()},
            {"Drone_CameraON.pvr", DroneCamera(true)},
            {"Drone_CameraOFF.pvr", DroneCamera(false)},
            {"Drone_FocusUSER.pvr", DroneFocus(true)},
            {"Drone_FocusDATA.pvr", DroneFocus(false)},
            {"Drone_SelfieStickUP.pvr", SelfieStick(true)},
            {"Drone_SelfieStickDOWN.pvr", SelfieStick(false)},
            {"droneDirectorTool.pvr", DroneDirectorTool()},
            {"exerciseCreatorTool.pvr", ExerciseCreatorTool()},
            {"cameraTool.pvr", CameraTool()},
            {"cameraFlash.pvr", CameraFlash()},
            {"tvIcon.pvr", TvIcon()},
            {"keyFrameTool.pvr", KeyFrameTool()},
            {"captureButton.pvr", CaptureButton()},
            {"mask.pvr", MaskIcon()},
            {"skip.pvr", SkipIcon()},
            {"meshSelectorTool.pvr", MeshSelectorTool()},
            {"meshReviewTool.pvr", MeshReviewTool()}};
}
} // namespace Icons
