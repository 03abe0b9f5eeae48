#include "core/detail/CoreStudioServices.h"

#include "audio/AudioScene.h"
#include "avatarmanager/AvatarManager.h"
#include "capture/CaptureManager.h"
#include "capture/DroneCaptureReciever.h"
#include "core/Core.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/Raster.h"
#include "keyframes/KeyFrameManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/SceneNode.h"
#include "virtualdisplay/Teleprompter.h"

namespace
{
constexpr int kPlaying = 2;
constexpr int kConnected = 2;
} // namespace

GeometryRenderer* CoreStudioServices::GetGeometryRenderer()
{
    return m_core->GetGeometryRenderer();
}

StateSync::WorldState* CoreStudioServices::GetWorldState()
{
    return m_core->GetWorldState();
}

Qe::VRWorldTransform* CoreStudioServices::GetVRWorldTransform()
{
    return m_core->GetVRWorldTransform();
}

bool CoreStudioServices::IsNarrationPlaying()
{
    return GetNarrationState() == kPlaying;
}

int CoreStudioServices::GetConnectedSlot()
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client && client->GetState() == kConnected ? client->GetUserId() : -1;
}

std::unique_ptr<SceneNode> CoreStudioServices::LoadModel(const std::string& path)
{
    ModelLoader loader;
    loader.SetMaterialFactory(m_core->GetMaterialFactory());
    std::unique_ptr<SceneNode> model(loader.Load(path, false));
    if (model)
        model->UploadMeshes(true);
    return model;
}

ImageRender* CoreStudioServices::GetImageRender()
{
    return m_core->GetImageRender();
}

Qe::Camera* CoreStudioServices::GetCamera()
{
    return m_core->GetCamera();
}

int CoreStudioServices::GetNarrationState()
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player ? player->GetState() : 0;
}

int CoreStudioServices::GetClientState()
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

bool CoreStudioServices::IsCapturingMovie()
{
    const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    return keyFrames && keyFrames->GetIsCapturing();
}

std::optional<glm::vec3> CoreStudioServices::GetProjectOrigin()
{
    const BaseProject* project = m_core->GetProject();
    if (!project)
        return std::nullopt;
    const ITransformation* placement = project->GetTransformation();
    return placement ? placement->GetPosition() : glm::vec3(0.0f);
}

void CoreStudioServices::SetFakeHeadPosition(const glm::vec3& position)
{
    if (const BaseProject* project = m_core->GetProject())
        if (OctreeDriver* octree = project->GetOctree())
            octree->SetFakeHeadPosition(position);
}

std::shared_ptr<DroneCaptureReciever>
CoreStudioServices::CreateCaptureReceiver(const glm::ivec2& size)
{
    return std::make_shared<DroneCaptureReciever>(size);
}

void CoreStudioServices::InstallCaptureReceiver(
    const std::shared_ptr<DroneCaptureReciever>& receiver)
{
    if (CaptureManager* capture = m_core->GetCaptureManager())
        capture->SetReciever(receiver);
}

void CoreStudioServices::ResizeCaptureReceiver(DroneCaptureReciever& receiver,
                                               const glm::ivec2& size)
{
    receiver.SetSize(size);
}

Raster CoreStudioServices::GetLastRaster()
{
    const CaptureManager* capture = m_core->GetCaptureManager();
    return capture ? capture->GetLastRaster() : Raster();
}

glm::vec4 CoreStudioServices::GetColorVariable(const std::string& name)
{
    return GUILoader::Instance().GetColorVariable(name);
}

float CoreStudioServices::GetUserAmplitude(int slot)
{
    const AudioScene* audio = m_core->GetAudioScene();
    return audio ? float(audio->GetUserAmplitude(slot)) : 0.0f;
}

float CoreStudioServices::GetCaptureAmplitude()
{
    const AudioScene* audio = m_core->GetAudioScene();
    return audio ? float(audio->GetCaptureAmplitude()) : 0.0f;
}

bool CoreStudioServices::HasOwnAvatarModel()
{
    const AvatarManager* avatars = m_core->GetAvatarManager();
    return avatars && avatars->HasUserAvatar(-1);
}

glm::vec3 CoreStudioServices::GetTeleprompterPosition()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter ? teleprompter->GetPosition() : glm::vec3(0.0f);
}

void CoreStudioServices::SetTeleprompterPosition(const glm::vec3& position)
{
    if (Teleprompter* teleprompter = m_core->GetTeleprompter())
        teleprompter->SetPosition(position);
}
