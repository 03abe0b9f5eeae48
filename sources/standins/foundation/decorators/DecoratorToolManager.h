#pragma once

class BaseProject;
class ProjectServices;
class GeometryRenderer;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the arrow and box decorations of a project. None.
class DecoratorToolManager
{
public:
    void InjectCore(ProjectServices* /*core*/) {}
    void Update(GeometryRenderer* /*renderer*/, BaseProject* /*project*/, float /*seconds*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
