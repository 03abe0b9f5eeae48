#pragma once
#include "vrroom/RoomServices.h"

class Core;

// The room's view of Core: the world state, the session client's and the narration
// player's states, the open project, the key-frame capture, the material factory, the
// camera and geometry renderer, the GUI's colours and the HUD's progress bar.
class CoreRoomServices final : public RoomServices
{
public:
    explicit CoreRoomServices(Core* core) : m_core(core) {}

    const StateSync::WorldState* GetWorldState() const override;
    int GetClientState() const override;
    int GetNarrationState() const override;
    bool HasOpenProject() const override;
    bool IsCapturing() const override;
    Qe::IMaterialFactory* GetMaterialFactory() const override;
    const Qe::Camera* GetCamera() const override;
    GeometryRenderer* GetGeometryRenderer() const override;
    glm::vec4 GetColorVariable(const std::string& name) const override;
    void ShowProgressBar(bool shown) override;
    void SetProgress(float fraction) override;
    RoomManager* GetRoom() const override;

private:
    Core* m_core;
};
