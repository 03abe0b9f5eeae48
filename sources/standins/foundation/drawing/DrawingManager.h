#pragma once

class ProjectServices;
namespace Qe
{
class Camera;
}
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the free-hand drawings of a project. None.
class DrawingManager
{
public:
    explicit DrawingManager(ProjectServices* /*core*/) {}
    void Update(float /*seconds*/) {}
    void Draw(const Qe::Camera* /*camera*/) {}
    void EndFrame() {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
