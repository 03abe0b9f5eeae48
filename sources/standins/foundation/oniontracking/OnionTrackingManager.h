#pragma once

class BaseProject;
class ProjectServices;
class GeometryRenderer;
class LabelTextureFactory;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: onion and point tracking over time points. Nothing tracked.
class OnionTrackingManager
{
public:
    void InjectCore(ProjectServices* /*core*/) {}
    void Update(BaseProject* /*project*/, GeometryRenderer* /*renderer*/,
                LabelTextureFactory* /*labels*/)
    {
    }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    void UpdateWorldState() {}
};
