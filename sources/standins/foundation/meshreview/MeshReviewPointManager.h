#pragma once

class BaseProject;
class GeometryRenderer;
class RoomManager;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the mesh-review points of a project. None.
class MeshReviewPointManager
{
public:
    void Update(GeometryRenderer* /*renderer*/, RoomManager* /*room*/, BaseProject* /*project*/) {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
};
