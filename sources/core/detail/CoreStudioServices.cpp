#include "core/detail/CoreStudioServices.h"

#include "audio/AudioScene.h"
#include "avatarmanager/AvatarManager.h"
#include "capture/CaptureManager.h"
#include "capture/DroneCaptureReciever.h"
#include "core/Core.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/Raster.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "keyframes/KeyFrameManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/PresentationPreview.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/Teleprompter.h"
#include "virtualdisplay/vrselector/VRSelector.h"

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
    return LoadModel(path, false);
}

std::unique_ptr<SceneNode> CoreStudioServices::LoadModel(const std::string& path, bool modelFlag)
{
    ModelLoader loader;
    loader.SetMaterialFactory(m_core->GetMaterialFactory());
    std::unique_ptr<SceneNode> model(loader.Load(path, modelFlag));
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

Qe::TexturePtr CoreStudioServices::GetTexture(const std::string& name)
{
    return TextureManager::Instance().GetTexture(name, false);
}

Qe::TexturePtr CoreStudioServices::GetLabel(const std::string& text, const std::string& font,
                                            glm::ivec2& size)
{
    LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
    if (!labels)
        return nullptr;
    TextEngine& engine = TextEngine::Instance();
    const glm::ivec2 dpi = engine.GetDPI();
    engine.SetDPI(72, 72);
    const int32_t style = engine.GetFontStyle(font);
    size = engine.MeasureText(text, style);
    Qe::TexturePtr label =
        labels->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, &size, true);
    engine.SetDPI(dpi.x, dpi.y);
    return label;
}

void CoreStudioServices::AddToScene(const std::shared_ptr<InteractiveObject>& object)
{
    if (ObjectScene* scene = m_core->GetObjectScene())
        scene->AddObject(object, "Default");
}

bool CoreStudioServices::ShouldUseVirtualDisplay()
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector && selector->ShouldUseVirtualDisplay();
}

void CoreStudioServices::ShowHudText(const std::string& text, int milliseconds)
{
    if (HUD* hud = m_core->GetHUD())
        hud->ShowText(text, milliseconds);
}

void CoreStudioServices::SetFlipMenuPodiumState(bool state)
{
    if (FlipMenu* menu = m_core->GetFlipMenu())
        if (FlipMenuItem* item = menu->GetItem("Podium"))
            item->SetState(state);
}

std::optional<std::string> CoreStudioServices::GetProjectName()
{
    const BaseProject* project = m_core->GetProject();
    return project ? std::optional<std::string>(project->GetProjectName()) : std::nullopt;
}

Preview* CoreStudioServices::GetPreview()
{
    return m_core->GetPreview();
}

void CoreStudioServices::SetPreview(Preview* preview)
{
    m_core->SetPreview(preview);
}

Preview* CoreStudioServices::CreatePresentationPreview()
{
    auto* preview = new PresentationPreview();
    preview->SetServices(m_previewServices);
    preview->Load();
    return preview;
}

void CoreStudioServices::DeletePreview(Preview* preview)
{
    delete preview;
}

void CoreStudioServices::SetPreviewActive(Preview* preview, bool active)
{
    if (preview)
        preview->SetIsShown(active);
}

void CoreStudioServices::StepPreview(Preview* preview, bool next)
{
    if (!preview)
        return;
    if (next)
        preview->Next();
    else
        preview->Previous();
}

ImageArc* CoreStudioServices::GetImageArc()
{
    return m_core->GetImageArc();
}

DroneCamera* CoreStudioServices::GetDroneCamera()
{
    return m_core->GetDroneCamera();
}

bool CoreStudioServices::InterfacesShouldHide()
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player && player->InterfacesShouldHide();
}

void CoreStudioServices::SaveRecording()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->SaveRecording();
}

void CoreStudioServices::DiscardRecording()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->DiscardRecording();
}

void CoreStudioServices::HideRecordingPrompt()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->SetHidePrompt({true, true});
}

void CoreStudioServices::StopRecording()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->StopRecording();
}

void CoreStudioServices::RecordWithCountdown(const std::string& name)
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->RecordWithCountdown(name);
}

std::string CoreStudioServices::GetTimeStampFilename()
{
    return NarrationPlayer::GetTimeStampFilename();
}

void CoreStudioServices::ResumePlaying()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->ResumePlaying();
}

void CoreStudioServices::PausePlaying()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->PausePlaying();
}

void CoreStudioServices::StopPlaying()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->StopPlaying();
}

void CoreStudioServices::Play(const std::string& name)
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
        player->Play(name);
}

std::vector<std::string> CoreStudioServices::GetNarrationNames()
{
    const NarrationLibrary* library = m_core->GetNarrationLibrary();
    return library ? library->GetFileNames() : std::vector<std::string>();
}

void CoreStudioServices::FastForward()
{
    if (NarrationPlayer* player = m_core->GetNarrationPlayer())
    {
        player->SetNextTimeMultiplier(3.0f);
        player->SetFastForwardPressed(true);
    }
}

int CoreStudioServices::GetPresentationState()
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations ? presentations->GetState() : 0;
}

void CoreStudioServices::StopPresentation()
{
    if (PresentationManager* presentations = m_core->GetPresentationManager())
        presentations->StopPlaying(false);
}

bool CoreStudioServices::IsTeleprompterVisible()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter && teleprompter->IsVisible();
}

void CoreStudioServices::SetTeleprompterVisible(bool visible)
{
    if (Teleprompter* teleprompter = m_core->GetTeleprompter())
        teleprompter->SetVisible(visible);
}

void CoreStudioServices::ToggleAutoScroll()
{
    if (Teleprompter* teleprompter = m_core->GetTeleprompter())
        teleprompter->ToggleAutoScroll();
}

bool CoreStudioServices::GetAutoScroll()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter && teleprompter->GetAutoScroll();
}

std::vector<std::string> CoreStudioServices::GetScriptNames()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter ? teleprompter->GetScriptNames() : std::vector<std::string>();
}

std::string CoreStudioServices::GetCurrentScriptName()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter ? teleprompter->GetScriptName() : std::string();
}

bool CoreStudioServices::IsScrolledToEnd()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter && teleprompter->IsAtScrollLimit();
}

void CoreStudioServices::Rewind()
{
    if (Teleprompter* teleprompter = m_core->GetTeleprompter())
        teleprompter->ResetScroll();
}

void CoreStudioServices::SetScript(const std::string& name)
{
    if (Teleprompter* teleprompter = m_core->GetTeleprompter())
        teleprompter->SetText(name);
}

bool CoreStudioServices::GetSingleScript()
{
    const Teleprompter* teleprompter = m_core->GetTeleprompter();
    return teleprompter && teleprompter->GetSingleScript();
}

void CoreStudioServices::SetSingleScript(bool single)
{
    if (Teleprompter* teleprompter = m_core->GetTeleprompter())
        teleprompter->SetSingleScript(single);
}
