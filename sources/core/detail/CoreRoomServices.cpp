#include "core/detail/CoreRoomServices.h"

#include "core/Core.h"
#include "hud/HUD.h"
#include "keyframes/KeyFrameManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qegui/GUILoader.h"

const StateSync::WorldState* CoreRoomServices::GetWorldState() const
{
    return m_core->GetWorldState();
}

int CoreRoomServices::GetClientState() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

int CoreRoomServices::GetNarrationState() const
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

bool CoreRoomServices::HasOpenProject() const
{
    return m_core->GetProject() != nullptr;
}

bool CoreRoomServices::IsCapturing() const
{
    const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    return keyFrames && keyFrames->GetIsCapturing();
}

Qe::IMaterialFactory* CoreRoomServices::GetMaterialFactory() const
{
    return m_core->GetMaterialFactory();
}

const Qe::Camera* CoreRoomServices::GetCamera() const
{
    return m_core->GetCamera();
}

GeometryRenderer* CoreRoomServices::GetGeometryRenderer() const
{
    return m_core->GetGeometryRenderer();
}

glm::vec4 CoreRoomServices::GetColorVariable(const std::string& name) const
{
    return GUILoader::Instance().GetColorVariable(name);
}

void CoreRoomServices::ShowProgressBar(bool shown)
{
    if (HUD* hud = m_core->GetHUD())
    {
        if (shown)
            hud->ShowProgressBar();
        else
            hud->HideProgressBar();
    }
}

void CoreRoomServices::SetProgress(float fraction)
{
    if (HUD* hud = m_core->GetHUD())
        hud->SetProgress(fraction);
}

RoomManager* CoreRoomServices::GetRoom() const
{
    return m_core->GetRoom();
}
