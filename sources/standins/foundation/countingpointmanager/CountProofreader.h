#pragma once

class BaseProject;
class GeometryRenderer;
class RoomManager;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the proof-reading of counting points. Nothing to proof-read.
class CountProofreader
{
public:
    void Update(float /*seconds*/, GeometryRenderer* /*renderer*/, RoomManager* /*room*/,
                BaseProject* /*project*/)
    {
    }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    // Forgets the proof-reading session of the current region.
    void ResetSessionData() {}
};
