#pragma once

class GeometryRenderer;
class ProjectPlacement;

// What the crosshair calls of the application (Core implements it): the bound project,
// at whose place it is drawn, and the renderer it draws into.
class CrosshairServices
{
public:
    virtual ProjectPlacement* GetProject() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;

protected:
    ~CrosshairServices() = default;
};
