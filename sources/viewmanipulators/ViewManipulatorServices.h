#pragma once

class DroneCamera;
class GeometryRenderer;
class MenuStackServices;
class MultiplayerClient;
class VoxelProject;
class VRModeServices;

// What the orbit controller and the monitor laser call of the application (Core
// implements it): the current project they turn and cut, the pointer's selector, the
// menus and the drone camera it points at, the renderer they draw with and the session
// they share the cut with.
class ViewManipulatorServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual VRModeServices* GetVRSelector() const = 0;
    virtual MenuStackServices* GetMenuStateMachine() const = 0;
    virtual DroneCamera* GetDroneCamera() const = 0;

protected:
    ~ViewManipulatorServices() = default;
};
