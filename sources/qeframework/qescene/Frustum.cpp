#include "qeframework/qescene/Frustum.h"

#include <glm/geometric.hpp>

namespace Qe
{
namespace
{
glm::vec4 Row(const glm::mat4& m, int i)
{
    return {m[0][i], m[1][i], m[2][i], m[3][i]};
}

glm::vec4 Normalised(const glm::vec4& plane)
{
    return plane / glm::length(glm::vec3(plane));
}

// The point on all three planes.
glm::vec3 Meet(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c)
{
    const glm::vec3 na(a), nb(b), nc(c);
    const glm::vec3 bc = glm::cross(nb, nc);
    const float det = glm::dot(na, bc);
    return -(a.w * bc + b.w * glm::cross(nc, na) + c.w * glm::cross(na, nb)) / det;
}
} // namespace

Frustum Frustum::FromMatrix(const glm::mat4& m)
{
    const glm::vec4 r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
    Frustum f;
    f.planes = {Normalised(r3 + r0), Normalised(r3 - r0), Normalised(r3 + r1),
                Normalised(r3 - r1), Normalised(r3 + r2), Normalised(r3 - r2)};
    for (int i = 0; i < 8; ++i)
        f.corners[i] = Meet(f.planes[i & 1], f.planes[2 + ((i >> 1) & 1)], f.planes[4 + (i >> 2)]);
    return f;
}

bool Frustum::IntersectsBox(const glm::vec3& boxMin, const glm::vec3& boxMax) const
{
    for (const glm::vec4& plane : planes)
    {
        bool anyInside = false;
        for (int i = 0; i < 8 && !anyInside; ++i)
        {
            const glm::vec3 p((i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y,
                              (i & 4) ? boxMax.z : boxMin.z);
            // Written so that a NaN plane counts as behind.
            anyInside = glm::dot(glm::vec3(plane), p) + plane.w >= 0.0f;
        }
        if (!anyInside)
            return false;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        bool allAbove = true, allBelow = true;
        for (const glm::vec3& c : corners)
        {
            allAbove = allAbove && c[axis] > boxMax[axis];
            allBelow = allBelow && c[axis] < boxMin[axis];
        }
        if (allAbove || allBelow)
            return false;
    }
    return true;
}
} // namespace Qe
