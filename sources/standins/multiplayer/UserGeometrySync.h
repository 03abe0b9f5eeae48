#pragma once

class Core;
class GeometryRenderer;

// Stand-in: the user geometry shared with the other participants. Shares nothing.
class UserGeometrySync
{
public:
    UserGeometrySync() = default;
    explicit UserGeometrySync(Core* /*core*/) {}
    void PublishLocalGeometry() {}
    void ApplyPeerGeometry() {}
    void SyncLines(GeometryRenderer* /*renderer*/) {}
    void SyncCylinders(GeometryRenderer* /*renderer*/) {}
    void SyncSpheres(GeometryRenderer* /*renderer*/) {}
};
