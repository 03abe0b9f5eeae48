#include "core/detail/CoreNarrationServices.h"

#include "audio/audiorecorder/AudioRecorder.h"
#include "aws/S3Handler.h"
#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "cloudxr/CloudXRConcierge.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "foundation/drawingmanager/DrawingManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "hud/HUD.h"
#include "interactiveobject/InteractiveObject.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/UDPPacketHeader.h"
#include "online/UserAuthenticator.h"
#include "presentations/PresentationManager.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "studio/DroneCamera.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <cmath>
#include <filesystem>
#include <set>

int CoreNarrationServices::GetClientMode() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

double CoreNarrationServices::GetClientTime() const
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetTime() : 0.0;
}

bool CoreNarrationServices::StartClientRecording(const Qe::FileHandle& stream)
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    if (!client)
        return false;
    client->Init();
    client->Record(stream);
    return true;
}

// The present scene described through the client's update operations, so that the
// recording starts with every value a playback must set before the first change.
void CoreNarrationServices::PublishInitialWorldState()
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    if (!client)
        return;
    const RoomManager* room = m_core->GetRoom();
    const MenuStateMachine* menus = m_core->GetMenuStateMachine();
    StateSync::WorldState* world = m_core->GetWorldState();
    client->UpdateSupplementalImage(GetSupplementalImagePath(), Qe::FileHandle());
    client->UpdateAvatarEmotion(uint8_t(ConfigManager::GetIntVariable("avatarEmotion")));
    client->UpdateUserColor(ConfigManager::GetIntVariable("avatarColorARGB"));
    client->UpdateIsRoomOn(room && room->GetRoomVisibilityState());
    int skybox = ConfigManager::GetIntVariable("skyboxID");
    if (room && room->GetKeepTVandFloor())
        skybox ^= 8;
    client->UpdateSkyboxID(skybox);
    client->UpdateNarrationMenuState(uint16_t(uint8_t(GetFrontMenuState())));
    client->UpdateRoomBrightnessValue(ConfigManager::GetFloatVariable("roomBrightness"));
    client->UpdateAutoBrightness(ConfigManager::GetBoolVariable("useAutoRoomBrightness"));
    client->UpdateConferenceTableID(uint8_t(room ? room->GetTableMode() : 0));
    client->UpdateChairCount(uint8_t(room ? room->GetChairCount() : 0));
    client->UpdateUserAvatarInfo(ConfigManager::GetStringVariable("avatarGlbURL"),
                                 uint8_t(ConfigManager::GetIntVariable("avatarGlbVersion")), true);
    const float cutDistance = ConfigManager::GetFloatVariable("surfaceCutOffset");
    client->UpdateMeshCutDistance(cutDistance);
    const bool cutMeshes = ConfigManager::GetBoolVariable("cutMesh");
    client->UpdateCutMeshes(cutMeshes);
    if (world)
    {
        world->Set(StateSync::WorldStateBlock::MeshCutDistance, cutDistance);
        world->Set(StateSync::WorldStateBlock::CutMeshes, cutMeshes);
    }
    client->UpdateCutplaneAngleOffset(ConfigManager::GetFloatVariable("cutplaneAngleOffset"));
    const VRSelector* selector = m_core->GetVRSelector();
    const std::shared_ptr<Qe::VR::IVR> vr = selector ? selector->GetVR() : nullptr;
    client->UpdateHardwareType(uint8_t(vr ? vr->GetDeviceType() : 0));
    client->UpdateUseHighestTagOpacity(ConfigManager::GetBoolVariable("useHighestMeshTagOpacity"));
    client->UpdateAreMenusOpen(0, menus && menus->IsMenuOpen());

    BaseProject* project = m_core->GetProject();
    if (!project)
        client->UpdateOpenedProject("\n");
    else
        PublishInitialProject(*client, *project);
    if (VoxelProject* attached = m_core->GetAttachedProject())
        PublishInitialAttachedProject(*client, *attached);

    const auto [position, direction] = GetRecordingViewer();
    client->UpdateNarrationViewerPosition(position);
    client->UpdateNarrationViewerLookDirection(direction);
    // A step of no time writes what is queued now as the recording's first records, before
    // any message that the client writes at once (those too large for one datagram).
    client->Update(0.0f);
}

// What a viewer of the recording needs of the bound project before the first change: its
// placement, meshes, annotations, palette, frame and masks, in the order peers apply them.
void CoreNarrationServices::PublishInitialProject(MultiplayerClient& client, BaseProject& project)
{
    client.UpdateOpenedProject(project.GetProjectName());
    if (const ITransformation* transformation = project.GetTransformation())
        client.UpdateProjectTransform(transformation->GetUnscaledTransform());
    VoxelProject* voxels = BaseProject::ToVoxelProject(&project);
    if (voxels)
        if (const std::shared_ptr<MeshSet> meshes = voxels->GetMeshSetPtr())
        {
            client.UpdateMeshTransform(meshes->GetTransform());
            meshes->ShareMeshTransforms();
        }
    if (const DecoratorToolManager* decorations = project.GetDecoratorToolManager())
    {
        client.UpdateArrowDecorations(decorations->GetArrowContainer());
        client.UpdateBoxDecorations(decorations->GetBoxContainer());
    }
    if (voxels)
    {
        const MVD::DataSource source = voxels->GetCurrentMultivariateDataSource();
        const auto& views = voxels->GetMultivariateDataMap();
        const auto view = views.find(source);
        if (int(source) != 0 && view != views.end() && view->second)
        {
            if (const auto box = view->second->GetInteractiveObject())
                client.UpdateMVDTransform(box->GetModelMatrix());
            client.UpdateMVDAxisIndex(view->second->GetAxisIndex());
        }
        if (const RenderSchemes* schemes = voxels->GetRenderSchemes())
        {
            // Twice, as a live session sends it: the second arrives after the peers
            // have chosen the palette the first one named.
            client.UpdateRasterPalette(schemes->GetRaster());
            client.UpdateRasterPalette(schemes->GetRaster());
        }
    }
    OnionTrackingManager* onion = project.GetOnionTrackingManager();
    if (onion)
        onion->UpdateWorldState();
    if (voxels)
    {
        client.UpdateTimepointID(voxels->GetCurrentFrameId());
        client.UpdateIsMoviePlaying(voxels->GetPlayState());
        client.UpdateFrameHz(uint8_t(voxels->GetFrameHzIndex()));
    }
    if (CountingPointManager* points = project.GetCountingPointManager())
        points->SyncCountingPoints();
    if (onion)
        onion->UpdateWorldState();
    client.UpdateSpinData(project.GetRotateZ());
    if (const LabelManager* labels = project.GetLabelManager())
        client.UpdateLabels(labels->GetPlacedLabels());
    if (const MeasuringToolManager* measures = project.GetMeasuringToolManager())
    {
        client.UpdateLengthMeasurements(measures->GetDistanceMeasurements());
        client.UpdateAngleMeasurements(measures->GetAngleMeasurements());
    }
    if (voxels)
        if (const std::shared_ptr<DenseVoxelRenderer> dvr = voxels->GetDVR().lock())
            client.UpdateShowHideMasks(4 + 8 * int(dvr->GetShowMaskedVoxels()) +
                                       16 * int(dvr->GetShowUnmaskedVoxels()) +
                                       32 * int(dvr->GetShowMaskLayer()));
    // Its look (render, shader values, colours, cut planes, transfer function), as a key
    // frame takes it: without it a playback starts with the look the scene last had, and
    // a change of look recorded later is all it ever shows.
    if (voxels)
        voxels->ShareProjectSettings();
}

void CoreNarrationServices::PublishInitialAttachedProject(MultiplayerClient& client,
                                                          VoxelProject& attached)
{
    client.UpdateAttachedProject(attached.GetProjectName());
    if (const ITransformation* transformation = attached.GetTransformation())
        client.UpdateAttachedProjectTransform(transformation->GetUnscaledTransform());
    if (const std::shared_ptr<MeshSet> meshes = attached.GetMeshSetPtr())
    {
        client.UpdateAttachedMeshTransform(meshes->GetTransform());
        meshes->ShareMeshTransforms();
    }
    if (const RenderSchemes* schemes = attached.GetRenderSchemes())
        client.UpdateAttachedRasterPalette(schemes->GetRaster());
    client.UpdateAttachedTimepointID(attached.GetCurrentFrameId());
    client.UpdateIsAttachedMoviePlaying(attached.GetPlayState());
    client.UpdateFrameHz(uint8_t(attached.GetFrameHzIndex()));
    attached.ShareProjectSettings();
}

std::vector<std::string> CoreNarrationServices::StopClientRecording()
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    if (!client)
        return {};
    const std::set<std::string> projects = client->GetRecordedProjects();
    client->Disconnect();
    client->Deinit();
    return std::vector<std::string>(projects.begin(), projects.end());
}

void CoreNarrationServices::AnnounceNarrationState(uint8_t state)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateNarrationState(state);
}

void CoreNarrationServices::SetClientNarrationPlaying(bool playing)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->SetIsNarrationPlaying(playing);
}

void CoreNarrationServices::UpdateClientNarrationMenuState(uint8_t state)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateNarrationMenuState(state);
}

// The narrator's avatar (slot 0) leaves with the narration.
void CoreNarrationServices::ClearClientAvatarInfo()
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateUserAvatarInfo(std::string(), 0, true);
}

void CoreNarrationServices::UpdateProjectTransform(const glm::mat4& transform)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateProjectTransform(transform);
}

// The player hands a datagram whose header carries only the type; the client's own header
// (magic, type, time) replaces it before the session gets it.
void CoreNarrationServices::PushUpdatePacket(const std::vector<char>& packet)
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    if (!client || packet.size() <= Datagram::k_headerBytes)
        return;
    std::vector<uint8_t> datagram(Datagram::k_headerBytes);
    UDPPacketHeader header;
    header.type = StateUpdate;
    ConstructPacketBody(datagram, header);
    datagram.insert(datagram.end(), packet.begin() + Datagram::k_headerBytes, packet.end());
    Network::Packet relayed(datagram.data(), datagram.size());
    client->PushUpdatePacket(relayed);
}

void CoreNarrationServices::WritePendingPacketFragments(const Qe::FileHandle& message)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->WritePendingPacketFragments(message, true);
}

void CoreNarrationServices::UpdateCurrentPresentationNarration(
    const PresentationFile::Narration& narration)
{
    if (PresentationManager* presentations = m_core->GetPresentationManager())
        presentations->UpdateCurrentNarration(narration);
}

StateSync::WorldState* CoreNarrationServices::GetWorldState() const
{
    return m_core->GetWorldState();
}

void CoreNarrationServices::ResetWorldState()
{
    if (StateSync::WorldState* world = m_core->GetWorldState())
        world->Reset();
}

NarrationLibrary* CoreNarrationServices::GetNarrationLibrary() const
{
    return m_core->GetNarrationLibrary();
}

int32_t CoreNarrationServices::GetBuildNumber() const
{
    return m_core->GetBuildNumber();
}

AudioPlayerServices* CoreNarrationServices::GetAudioPlayerServices() const
{
    return const_cast<CoreNarrationServices*>(this);
}

void CoreNarrationServices::PushCaptureAudioBuffer(const int16_t* samples, int bytes)
{
    const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    CaptureManager* capture = m_core->GetCaptureManager();
    if (capture && keyFrames && keyFrames->GetIsCapturing())
        capture->PushAudioBuffer(reinterpret_cast<const char*>(samples), bytes);
}

bool CoreNarrationServices::StartMicrophoneRecording(const std::string& absolutePath)
{
    AudioRecorder* recorder = m_core->GetAudioRecorder();
    return recorder && recorder->StartRecording(absolutePath, AudioRecorder::kFormatWav);
}

void CoreNarrationServices::StopMicrophoneRecording()
{
    if (AudioRecorder* recorder = m_core->GetAudioRecorder(); recorder && recorder->GetState() == 1)
        recorder->StopRecording();
}

void CoreNarrationServices::UploadNarration(const std::string& absolutePath)
{
    const UserAuthenticator* user = m_core->GetUserAuthenticator();
    S3Handler* storage = m_core->GetS3Handler();
    if (!user || !storage || !user->IsLoggedIn())
        return;
    const std::string file = std::filesystem::path(absolutePath).filename().string();
    const VRSelector* selector = m_core->GetVRSelector();
    if (selector && selector->GetAutoBindSteamVR())
    {
        std::string key = storage->GetUserStorageID() + "/" + file;
        const std::string admin = user->GetAdminID();
        if (!admin.empty())
            key = admin + "/" + key;
        storage->AddUploadTask(absolutePath, key);
    }
    const CloudXRConcierge* concierge = m_core->GetCloudXRConcierge();
    if (concierge && concierge->GetHasJoinedClass())
        storage->AddUploadTask(absolutePath, concierge->GetHardwareClassCode() + "/" +
                                                 storage->GetUserStorageID() + "/" + file);
}

void CoreNarrationServices::ShowHudText(const std::string& text, int durationMs, float rate,
                                        const glm::vec2& position)
{
    if (HUD* hud = m_core->GetHUD())
        hud->ShowText(text, durationMs, rate, position);
}

void CoreNarrationServices::SetFadeLevel(float level)
{
    if (HUD* hud = m_core->GetHUD())
        hud->SetFadeLevel(level);
}

bool CoreNarrationServices::IsHudShowingText() const
{
    const HUD* hud = m_core->GetHUD();
    return hud && hud->IsShowingText();
}

std::string CoreNarrationServices::WordWrap(const std::string& text, int width) const
{
    return TextEngine::Instance().GetWordWrappedString(text, width, 0);
}

int CoreNarrationServices::GetVRSelectorState() const
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector ? selector->GetCurrentState() : 0;
}

void CoreNarrationServices::UpdateNarrationMenuState(int state)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->UpdateNarrationMenuState(uint16_t(state));
}

void CoreNarrationServices::ReloadViewerPodium()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->ReloadViewerPodium();
}

void CoreNarrationServices::UpdatePlaybackSpeed()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->UpdatePlaybackSpeed();
}

int CoreNarrationServices::GetFrontMenuState() const
{
    const MenuStateMachine* menus = m_core->GetMenuStateMachine();
    const IState* front = menus ? menus->GetFrontState() : nullptr;
    return front ? int(front->GetMenuID()) : 0;
}

void CoreNarrationServices::ShowSavePrompt(const std::string& label, const std::string& title,
                                           std::function<void()> cancel, std::function<void()> save)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->ShowPrompt(label, title, "Cancel", "Save", "", std::move(cancel), std::move(save),
                          nullptr);
}

void CoreNarrationServices::CloseMenu()
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->SetIsMenuOpen(false, true);
}

void CoreNarrationServices::SetTool(int hand, const std::string& tool)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->SetTool(hand == 1, tool);
}

int CoreNarrationServices::GetPresentationState() const
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations ? presentations->GetState() : 0;
}

void CoreNarrationServices::StopPresentation()
{
    if (PresentationManager* presentations = m_core->GetPresentationManager())
        presentations->StopPlaying(false);
}

std::string CoreNarrationServices::GetCurrentPresentationFilePath() const
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations
               ? std::filesystem::path(presentations->GetCurrentPresentationFilePath()).string()
               : std::string();
}

bool CoreNarrationServices::WillNarrationChangeProjects() const
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations && presentations->WillNarrationChangeProjects();
}

void CoreNarrationServices::ResetSupplementalSlides()
{
    if (SupplementalFileManager* files = m_core->GetSupplementalFileManager())
        files->SetSlideIndex(-1, true);
}

float CoreNarrationServices::GetPresentationElapsedSeconds() const
{
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations ? presentations->GetElapsedSeconds() : 0.0f;
}

bool CoreNarrationServices::IsLearningModuleRunning() const
{
    const LearningModuleState* modules = m_core->GetLearningModuleState();
    return modules && modules->IsRunning();
}

void CoreNarrationServices::StopLearningModule()
{
    if (LearningModuleState* modules = m_core->GetLearningModuleState())
        modules->Stop();
}

bool CoreNarrationServices::HasCurrentProject() const
{
    const VoxelProject* project = m_core->GetCurrentProject();
    return project && project->GetDrawingManager();
}

std::string CoreNarrationServices::GetBoundProjectName() const
{
    const BaseProject* project = m_core->GetProject();
    return project ? project->GetProjectName() : std::string();
}

std::string CoreNarrationServices::GetAttachedProjectName() const
{
    const VoxelProject* project = m_core->GetAttachedProject();
    return project ? project->GetProjectName() : std::string();
}

NarrationServices::Strokes CoreNarrationServices::GetLocalUserDrawings() const
{
    const VoxelProject* project = m_core->GetCurrentProject();
    DrawingManager* drawings = project ? project->GetDrawingManager() : nullptr;
    const DrawingManager::Drawing* local = drawings ? drawings->GetLocalUserDrawings() : nullptr;
    return local ? *local : Strokes();
}

void CoreNarrationServices::SetLocalUserDrawings(const Strokes& strokes)
{
    const VoxelProject* project = m_core->GetCurrentProject();
    if (DrawingManager* drawings = project ? project->GetDrawingManager() : nullptr)
        drawings->SetLocalUserDrawings(strokes);
}

void CoreNarrationServices::ReloadDrawings()
{
    const VoxelProject* project = m_core->GetCurrentProject();
    if (DrawingManager* drawings = project ? project->GetDrawingManager() : nullptr)
        drawings->InjectDB(project->GetProjectFile().GetDBAccessor());
}

void CoreNarrationServices::ReloadAnnotations()
{
    for (const VoxelProject* project : {m_core->GetCurrentProject(), m_core->GetAttachedProject()})
    {
        if (!project)
            continue;
        const ProjectIO::DBAccessor store = project->GetProjectFile().GetDBAccessor();
        if (CountingPointManager* points = project->GetCountingPointManager())
            points->InjectDB(store);
        if (OnionTrackingManager* tracking = project->GetOnionTrackingManager())
            tracking->InjectDB(store);
        if (MeasuringToolManager* measures = project->GetMeasuringToolManager())
            measures->InjectDB(store);
        if (DecoratorToolManager* decorations = project->GetDecoratorToolManager())
            decorations->InjectDB(store);
        if (DrawingManager* drawings = project->GetDrawingManager())
            drawings->InjectDB(store);
        if (LabelManager* labels = project->GetLabelManager())
            labels->InjectDB(store);
    }
}

void CoreNarrationServices::UpdateDrawingsFromWorldState()
{
    const VoxelProject* project = m_core->GetCurrentProject();
    if (DrawingManager* drawings = project ? project->GetDrawingManager() : nullptr)
        drawings->ApplyWorldStateDrawingPoints();
}

void CoreNarrationServices::UploadMaskVolume()
{
    const VoxelProject* project = m_core->GetCurrentProject();
    if (const std::shared_ptr<DenseVoxelRenderer> renderer =
            project ? project->GetDVR().lock() : nullptr)
        renderer->UploadMaskVolume(true);
}

bool CoreNarrationServices::AreMeshesPending() const
{
    bool pending = false;
    for (const VoxelProject* project : {m_core->GetCurrentProject(), m_core->GetAttachedProject()})
        if (project && project->GetMeshSetPtr() &&
            !project->GetMeshSetPtr()->GetPendingMeshNames().empty())
            pending = true;
    const BaseProject* bound = m_core->GetProject();
    const ITransformation* placement = bound ? bound->GetTransformation() : nullptr;
    return pending && placement && placement->GetPlacementTransform() != glm::mat4(1.0f);
}

bool CoreNarrationServices::IsProjectPending() const
{
    const StateSync::WorldState* world = m_core->GetWorldState();
    const VolumeLibrary* library = m_core->GetVolumeLibrary();
    if (!world || !library)
        return false;
    std::string opened;
    StateSync::WorldStateFields::GetStringField(world->m_sections, StateSync::OpenedProjectSection,
                                                opened);
    if (opened.empty() || opened == "\n")
        return false;
    const std::string path = library->GetEntry(opened).path;
    if (path.empty() || !ProjectIO::IsAProjectFile(std::filesystem::u8path(path)))
        return false;
    const VoxelProject* project = m_core->GetCurrentProject();
    if (!project)
        return true;
    // Projects of a single block, or none, stream nothing before they show.
    const glm::ivec3 block = project->GetProjectFile().GetBlockSize();
    if (block == glm::ivec3(0) || block == glm::ivec3(4))
        return false;
    OctreeDriver* octree = project->GetOctree();
    return !(octree && octree->GetBlockCount() > 0 && octree->GetNodeByID(0)->texture.HasData());
}

void CoreNarrationServices::CloseProjects()
{
    m_core->CloseProjects();
}

void CoreNarrationServices::PlaceViewer(const glm::vec3& position, const glm::vec3& direction,
                                        bool connected)
{
    Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    Qe::Camera* camera = m_core->GetCamera();
    if (!world || !camera)
        return;
    if (!connected)
    {
        const VRSelector* selector = m_core->GetVRSelector();
        if (selector && selector->ShouldUseVirtualDisplay())
        {
            const glm::vec3 back = -glm::vec3(world->GetBaseMatrix()[2]);
            glm::vec2 f(back.x, back.y);
            glm::vec2 d(direction.x, direction.y);
            if (glm::length(f) > 0.0f && glm::length(d) > 0.0f)
            {
                f = glm::normalize(f);
                d = glm::normalize(d);
                const float sine = std::asin(std::clamp(f.x * d.y - f.y * d.x, -1.0f, 1.0f));
                world->SetRotation(f.x * d.x + f.y * d.y >= 0.0f ? sine : 3.1415927f - sine);
            }
            world->SetTranslation(position - world->GetTrackedWorldPosition() +
                                  world->GetTranslation());
        }
        else
        {
            world->SetRotation(0.0f);
            if (glm::length(direction) > 0.0f)
                camera->SetDirection(direction);
            world->SetTranslation(position);
        }
        camera->SetPosition(world->GetAnchorWorldPosition());
        camera->UpdateViewMatrix();
    }
}

glm::vec3 CoreNarrationServices::GetCameraForward() const
{
    const Qe::Camera* camera = m_core->GetCamera();
    return camera ? camera->GetForward() : glm::vec3(0.0f, 1.0f, 0.0f);
}

std::pair<glm::vec3, glm::vec3> CoreNarrationServices::GetRecordingViewer() const
{
    const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    return {world ? world->GetTrackedWorldPosition() : glm::vec3(0.0f), GetCameraForward()};
}

void CoreNarrationServices::ResetVirtualDisplay()
{
    if (VirtualDisplay* display = m_core->GetVirtualDisplay())
        display->ResetPosition();
}

void CoreNarrationServices::SetDrone(const glm::vec3& position, bool move, bool enabled)
{
    DroneCamera* drone = m_core->GetDroneCamera();
    if (!drone)
        return;
    if (move)
        drone->SetDronePosition(position);
    drone->SetDroneEnabled(enabled);
}

void CoreNarrationServices::SetSupplementalDisplayImage(const std::string& path)
{
    if (SupplementalFileManager* files = m_core->GetSupplementalFileManager())
        files->SetDisplayImage(path);
}

void CoreNarrationServices::RequestCapture(int width, int height,
                                           std::function<void(const Raster&)> onCaptured)
{
    if (CaptureManager* capture = m_core->GetCaptureManager())
        capture->SetReciever(std::make_shared<CallbackCaptureReciever>(
            glm::ivec2(width, height), false,
            [onCaptured = std::move(onCaptured)](Raster picture) { onCaptured(picture); }));
}

void CoreNarrationServices::SetThumbnailCapture(bool on)
{
    if (CaptureManager* capture = m_core->GetCaptureManager())
        capture->SetIsThumbnailCapture(on);
}

void CoreNarrationServices::SetSeekThumbnailCapture(bool on)
{
    if (CaptureManager* capture = m_core->GetCaptureManager())
        capture->SetIsSeekThumbnailCapture(on);
}

bool CoreNarrationServices::IsKeyFrameCapturing() const
{
    const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    return keyFrames && keyFrames->GetIsCapturing();
}

void CoreNarrationServices::EndVideoCapture()
{
    CaptureManager* capture = m_core->GetCaptureManager();
    if (const std::shared_ptr<CaptureReciever> receiver =
            capture ? capture->GetCaptureReceiver() : nullptr)
        receiver->SetEndTime(0);
}

bool CoreNarrationServices::StartVideoCapture(const std::string& path, int width, int height)
{
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    CaptureManager* capture = m_core->GetCaptureManager();
    if (!keyFrames || !capture)
        return false;
    keyFrames->SetPlayKeyFrameSequence(false);
    auto receiver = std::make_shared<KeyFrameCaptureReceiver>(path, glm::ivec2(width, height),
                                                              2147483647, m_core);
    if (!receiver->IsValid())
        return false;
    capture->SetReciever(receiver);
    keyFrames->SetShouldStartCapture(true);
    return true;
}
