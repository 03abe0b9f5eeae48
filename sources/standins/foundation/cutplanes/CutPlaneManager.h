#pragma once
#include <glm/glm.hpp>

class ProjectServices;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the colours of the ten cut-plane slots. All the default colour.
class CutPlaneManager
{
public:
    explicit CutPlaneManager(ProjectServices* /*core*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    glm::vec4 GetCutPlaneColor(int /*slot*/) const { return glm::vec4(1.0f); }
};
