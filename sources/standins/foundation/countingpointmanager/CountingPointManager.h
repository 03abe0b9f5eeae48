#pragma once

class BaseProject;
class Core;
class GeometryRenderer;
class RoomManager;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: the counting points of a project. None, state 0.
class CountingPointManager
{
public:
    void InjectCore(Core* /*core*/) {}
    void Update(float /*seconds*/, GeometryRenderer* /*renderer*/, RoomManager* /*room*/,
                BaseProject* /*project*/)
    {
    }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    // 1 while the counts are proof-read.
    int GetState() const { return 0; }
    // Whether the automatic counter's candidate points are drawn (its climbers are done).
    bool GetDrawTempPoints() const { return false; }
    // The counts and the drawn points are refreshed at the next update.
    void SetRefreshFlags() {}
};
