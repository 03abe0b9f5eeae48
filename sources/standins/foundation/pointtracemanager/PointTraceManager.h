#pragma once

class BaseProject;
class GeometryRenderer;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the point traces of a project. None.
class PointTraceManager
{
public:
    void Update(GeometryRenderer* /*renderer*/, BaseProject* /*project*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
