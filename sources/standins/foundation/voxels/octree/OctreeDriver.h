#pragma once
#include <glm/glm.hpp>
#include <vector>

// Stand-in: the streaming renderer of one project. No cut planes.
class OctreeDriver
{
public:
    std::vector<glm::vec4> GetCutPlaneList() const { return std::vector<glm::vec4>(); }
};
