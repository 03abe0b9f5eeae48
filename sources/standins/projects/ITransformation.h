#pragma once
// Stand-in for the placement of a volume in the room until the projects provide it:
// only what the VR back ends call.
#include <glm/glm.hpp>

class ITransformation
{
public:
    virtual ~ITransformation() = default;

    // Project-local to world.
    virtual glm::mat4 GetTransform() const { return glm::mat4(1.0f); }
};
