#pragma once
#include <glm/glm.hpp>

// Stand-in: the placement of a project in the world.
class ITransformation
{
public:
    virtual ~ITransformation() = default;
    // Project space to world space.
    virtual glm::mat4 GetTransform() const { return glm::mat4(1.0f); }
    virtual glm::mat4 GetInverseTransform() const { return glm::mat4(1.0f); }
    // The project box in project space.
    virtual void GetBoundingBox(glm::vec3& min, glm::vec3& max) const
    {
        min = glm::vec3(-1.0f);
        max = glm::vec3(1.0f);
    }
    virtual float GetScaleFactor() const { return 1.0f; }
    virtual glm::vec3 TransformPoint(const glm::vec3& p) const { return p; }
};
