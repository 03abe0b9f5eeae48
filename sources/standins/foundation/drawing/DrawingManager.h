#pragma once

class Core;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the free-hand drawings of a project. None.
class DrawingManager
{
public:
    explicit DrawingManager(Core* /*core*/) {}
    void Update(float /*seconds*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
