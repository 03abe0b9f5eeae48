#pragma once
#include <glm/glm.hpp>

class BaseProject;
class GeometryRenderer;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the neuron skeletons of a project. None.
class SWCManager
{
public:
    SWCManager() = default;
    // Rebuilds the skeleton geometry into the renderer (on a worker of the pool).
    void Update(GeometryRenderer* /*renderer*/) {}
    void UpdateSynchronous(GeometryRenderer* /*renderer*/, BaseProject* /*project*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    glm::mat4 GetTransform() const { return m_transform; }

private:
    glm::mat4 m_transform{1.0f};
};
