#pragma once
#include <glm/vec4.hpp>

class ITransformation;

// What the head slab asks of its project: its placement, and the two planes to clip
// with. Every project implements it.
class SlabProject
{
public:
    // Null before the project has made its placement.
    virtual ITransformation* GetTransformation() const = 0;
    // Planes (n.x, n.y, n.z, d) in the project's coordinates: a point X is kept when
    // dot(n, X) + d >= 0 for both.
    virtual void SetSlab(const glm::vec4& first, const glm::vec4& second, bool share) = 0;

protected:
    ~SlabProject() = default;
};
