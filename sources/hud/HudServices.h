#pragma once

class AudioScene;
class BaseProject;
class FlipMenu;
class GeometryRenderer;
class LabelTextureFactory;
class MultiplayerClient;
class NarrationPlayer;
class VRModeServices;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe
namespace StateSync
{
class WorldState;
}

// What the HUD calls of the application (Core implements it): the view it floats in,
// the renderer and label textures it draws with, the session and narration whose state
// it shows, and the main project whose scale bar it draws.
class HudServices
{
public:
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    virtual VRModeServices* GetVRSelector() const = 0;
    virtual FlipMenu* GetFlipMenu() const = 0;
    virtual AudioScene* GetAudioScene() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual BaseProject* GetProject() const = 0;

protected:
    ~HudServices() = default;
};
