#pragma once
#include <glm/vec4.hpp>
#include <string>
#include <vector>

class ITransformation;

// What the skeleton manager needs of the project that owns the skeleton: the project
// implements it and hands itself to SWCManager::UpdateSynchronous every frame and to the
// proof-reading operations, so that the skeleton manager, which sits below the projects,
// never includes them.
class SWCProjectContext
{
public:
    virtual ~SWCProjectContext() = default;
    // The cut planes that clip the project's volume, which clip its skeleton too; none
    // for a project without a volume.
    virtual std::vector<glm::vec4> GetSkeletonCutPlanes() const = 0;
    // The name the project's proof-reading file takes (none: no file).
    virtual std::string GetProjectName() const { return std::string(); }
    // The project's placement in the room, which the proof-reading turns and moves (none:
    // nothing moves).
    virtual ITransformation* GetTransformation() const { return nullptr; }
};
