#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"

#include "toolchain/tools/toolshared/ToolConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

glm::vec3 NearestAxis(const glm::vec3& v)
{
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) > std::fabs(v[axis]))
            axis = i;
    glm::vec3 out(0.0f);
    out[axis] = v[axis] > 0.0f ? 1.0f : -1.0f;
    return out;
}

std::vector<glm::vec3> IntersectBoxWithPlane(const glm::vec4& plane, const glm::vec3& min,
                                             const glm::vec3& max)
{
    std::vector<glm::vec3> points;
    const glm::vec3 normal(plane);
    for (int axis = 0; axis < 3; ++axis)
    {
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        // The other two axes in ascending order, the lower one varying first.
        const int first = std::min(a, b);
        const int second = std::max(a, b);
        const float length = max[axis] - min[axis];
        const float denominator = normal[axis] * length;
        if (denominator == 0.0f)
            continue;
        for (int corner = 0; corner < 4; ++corner)
        {
            glm::vec3 start = min;
            start[first] = (corner & 1) ? max[first] : min[first];
            start[second] = (corner & 2) ? max[second] : min[second];
            const float t = -(glm::dot(normal, start) + plane.w) / denominator;
            if (t > 0.0f && t <= 1.0f)
            {
                glm::vec3 point = start;
                point[axis] += t * length;
                points.push_back(point);
            }
        }
    }
    return points;
}

std::vector<glm::vec3> NearestBoxCorners(const glm::vec4& plane, const glm::vec3& min,
                                         const glm::vec3& max)
{
    const glm::vec3 normal(plane);
    const float length = glm::length(normal);
    std::vector<std::pair<float, glm::vec3>> corners;
    for (int i = 0; i < 8; ++i)
    {
        const glm::vec3 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                               (i & 4) ? max.z : min.z);
        corners.emplace_back(std::fabs(glm::dot(normal, corner) + plane.w) / length, corner);
    }
    std::stable_sort(corners.begin(), corners.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<glm::vec3> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(corners[size_t(i)].second);
    return out;
}

namespace
{
void RemoveConsecutiveDuplicates(std::vector<glm::vec3>& points)
{
    points.erase(std::unique(points.begin(), points.end()), points.end());
}
} // namespace

void OrderOutline(std::vector<glm::vec3>& points, const glm::vec3& normal)
{
    RemoveConsecutiveDuplicates(points);
    if (points.size() < 3)
        return;
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : points)
        centre += p;
    centre /= float(points.size());
    // A basis of the plane: u across the normal, v = n x u, so that angles grow
    // counter-clockwise seen from the side the normal points to.
    const glm::vec3 n = glm::length(normal) > 0.0f ? glm::normalize(normal) : glm::vec3(0, 0, 1);
    const glm::vec3 helper = std::fabs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 u = glm::normalize(glm::cross(helper, n));
    const glm::vec3 v = glm::cross(n, u);
    const auto angleOf = [&](const glm::vec3& p)
    {
        const glm::vec3 d = p - centre;
        return std::atan2(glm::dot(d, v), glm::dot(d, u));
    };
    // Clockwise from the first point: the angle turned back from it, in [0, 2 pi).
    const float start = angleOf(points.front());
    const auto turned = [&](const glm::vec3& p)
    {
        float a = start - angleOf(p);
        const float full = 6.2831853f;
        while (a < 0.0f)
            a += full;
        while (a >= full)
            a -= full;
        return a;
    };
    std::vector<std::pair<float, glm::vec3>> keyed;
    keyed.reserve(points.size() - 1);
    for (size_t i = 1; i < points.size(); ++i)
        keyed.emplace_back(turned(points[i]), points[i]);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        points[i + 1] = keyed[i].second;
    RemoveConsecutiveDuplicates(points);
}

SliceLabel SliceAt(const glm::vec3& tip, const glm::vec3& snappedNormal, const glm::ivec3& voxels,
                   const glm::vec3& voxelSize)
{
    SliceLabel label;
    label.axis = PlaneIndex(snappedNormal);
    const int i = label.axis;
    const float size = voxelSize[i] != 0.0f ? voxelSize[i] : 1.0f;
    const float slice = std::round(tip[i] / size + float(voxels[i] / 2));
    const float clamped = std::clamp(std::isfinite(slice) ? slice : 0.0f, 0.0f, float(voxels[i]));
    label.slice = int(clamped);
    return label;
}

std::string SliceText(const SliceLabel& label)
{
    return PLANE_NAMES[size_t(std::clamp(label.axis, 0, 2))] + " Slice " +
           std::to_string(label.slice);
}

float SlabWidthRange::Clamp(float width) const
{
    if (!std::isfinite(width))
        return low;
    return std::clamp(width, low, std::max(low, high));
}

SlabWidthRange SlabWidthRangeOf(const glm::vec3& dimensions, const glm::vec3& voxelSize)
{
    SlabWidthRange range;
    range.low = std::min({voxelSize.x, voxelSize.y, voxelSize.z});
    range.high = 0.2f * glm::length(dimensions);
    range.step = (range.high - range.low) * 0.01f;
    return range;
}

bool IsUsablePlane(const glm::vec4& plane)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(plane[i]))
            return false;
    return glm::vec3(plane) != glm::vec3(0.0f);
}

PatchFrame PatchFrameOf(const glm::mat4& projectToWorld, const glm::vec3& centre,
                        const glm::mat4& pose, float edge)
{
    const auto world = [&](const glm::vec3& q)
    {
        return glm::vec3(projectToWorld *
                         glm::vec4(centre + edge * glm::vec3(pose * glm::vec4(q, 0.0f)), 1.0f));
    };
    PatchFrame frame;
    frame.corners[0] = world({-0.5f, 0.0f, 0.5f});
    frame.corners[1] = world({0.5f, 0.0f, 0.5f});
    frame.corners[2] = world({-0.5f, 0.0f, -0.5f});
    const glm::vec3 mc(projectToWorld * glm::vec4(centre, 1.0f));
    frame.slice[0] = glm::vec4(world({0.5f, 0.0f, 0.0f}) - mc, 0.0f);
    frame.slice[1] = glm::vec4(world({0.0f, 0.0f, -0.5f}) - mc, 0.0f);
    frame.slice[2] = glm::vec4(world({0.0f, 0.01f, 0.0f}) - mc, 0.0f);
    frame.slice[3] = glm::vec4(mc, 1.0f);
    return frame;
}
