#pragma once
#include <glm/vec4.hpp>
#include <vector>

// What the skeleton drawing needs of the project that owns the skeleton: the project
// implements it and hands itself to SWCManager::UpdateSynchronous every frame, so that
// the skeleton manager, which sits below the projects, never includes them.
class SWCProjectContext
{
public:
    virtual ~SWCProjectContext() = default;
    // The scale factor of the project's placement in the room; skeleton radii are drawn
    // in proportion to it.
    virtual float GetSkeletonPlacementScale() const = 0;
    // The cut planes that clip the project's volume, which clip its skeleton too; none
    // for a project without a volume.
    virtual std::vector<glm::vec4> GetSkeletonCutPlanes() const = 0;
};
