// The per-frame update of the application: every component once, in a fixed order,
// and the little logic that belongs to no component (following the shared project, the
// room's text panel, transform synchronisation).
#include "veapplication/veApplication.h"

#include "audio/AudioScene.h"
#include "audio/MP4Decoder.h"
#include "avatarmanager/AvatarManager.h"
#include "aws/S3Handler.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/meshset/MeshSet.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "ipc/DDEHandler.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/Preview.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/RenderStatistics.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "studio/ConfettiManager.h"
#include "studio/DroneCamera.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"
#include "studio/Podium.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Toolchain.h"
#include "tutorial/Tutorial.h"
#include "usagereporter/UsageReporter.h"
#include "veapplication/ExportedUtilities.h"
#include "viewmanipulators/CameraFreeFlightController.h"
#include "viewmanipulators/CameraOrbitController.h"
#include "viewmanipulators/MonitorLaser.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/Teleprompter.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePrompt.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <cmath>

namespace
{
// The tracking origin the back end reported last frame, shared by every application
// object of the process.
int32_t s_lastTrackingOrigin = 0;

const char* const kNoProject = "\n";

void PushDemoModeLines(RoomManager* room)
{
    room->PushTextline("<b><c#FF3333FF>Demo Mode</c></b>");
    room->PushTextline("<c#FF4444FF>No annotations will save.</c>");
    room->PushTextline(
        "<c#FF4444FF>Press the <b>O</b> key on your keyboard to exit demo mode.</c>");
}

bool IsZero(const glm::mat4& matrix)
{
    return matrix == glm::mat4(0.0f);
}
} // namespace

void veApplication::Update(float dt)
{
    if (!m_core)
        return;
    if (!m_hasGlfw)
    {
        // Without a window only the main-thread jobs run (the components that the frame
        // drives do not exist).
        TaskManager::GetInstance().RunMainThreadTasks();
        return;
    }
    Core* core = m_core;
    KeyFrameManager* keyFrames = core->GetKeyFrameManager();
    NarrationPlayer* narration = core->GetNarrationPlayer();
    MultiplayerClient* client = core->GetMultiplayerClient();
    StateSync::WorldState* world = core->GetWorldState();
    RoomManager* room = core->GetRoom();
    VRSelector* selector = core->GetVRSelector();
    const std::shared_ptr<Qe::VR::IVR> vr = selector->GetVR();

    const bool capturing = keyFrames->GetIsCapturing();
    const bool capturePending = capturing || keyFrames->GetShouldStartCapture();
    const bool narrationPlaying = narration->GetState() == 2;

    // 1-3: usage, capture modes, the back end (not polled during captures that need
    // every frame's full quality or a panorama).
    if (m_usageReporter)
        m_usageReporter->Update(dt);
    const std::string captureMode = ConfigManager::GetStringVariable("videoCaptureMode");
    const bool stereoCapture = captureMode == "Stereo 360" || captureMode == "Stereo 180";
    const bool monoPanorama = captureMode == "Mono 360";
    if (vr && !(capturing && (ConfigManager::GetBoolVariable("useHighDataQuality") ||
                              stereoCapture || monoPanorama)))
    {
        vr->Update(dt);
        vr->PollEvents(m_toolchain.get());
    }

    // 4-5: session.
    client->Update(dt);
    if (client->GetShowTCPWarning())
    {
        core->GetHUD()->ShowNotification("Check Firewall (TCP)", 5000);
        client->SetShowTCPWarning(false);
    }
    const int mode = client->GetState();
    if (mode != m_lastMultiplayerMode)
    {
        if (m_lastMultiplayerMode == 2)
        {
            // The presenter's menu of the session left goes with it.
            if (world)
                world->Set<uint16_t>(StateSync::WorldStateBlock::NarrationMenuState, 0);
            core->GetMenuStateMachine()->UpdateNarrationMenuState(0);
        }
        m_lastMultiplayerMode = mode;
        core->GetMenuStateMachine()->SetAreHiddenToolsDirty(true);
    }
    // Connected, the session's presenter's menu is mirrored (a playing narration mirrors
    // its recorded one itself).
    const int narrationState = narration ? narration->GetState() : 0;
    if (mode == 2 && world && narrationState != 2 && narrationState != 3)
        core->GetMenuStateMachine()->UpdateNarrationMenuState(
            world->Get<uint16_t>(StateSync::WorldStateBlock::NarrationMenuState));

    // 6-9.
    core->GetHUD()->Update(dt);
    core->GetConfettiManager()->Update(dt);
    const int userId = client->GetUserId();
    if (userId != m_lastUserId && userId != -1 && narration->GetState() != 1)
        keyFrames->ResetCameraTransformation();
    m_lastUserId = userId;
    core->GetAudioScene()->Update(dt);
    if (narrationPlaying || mode == 2)
    {
        core->GetAudioScene()->SetListenerPosition(
            core->GetVRWorldTransform()->GetTrackedWorldPosition());
        core->GetAudioScene()->SetListenerOrientation(core->GetCamera()->GetForward(),
                                                      glm::vec3(0.0f, 0.0f, 1.0f));
    }
    core->GetVRWorldTransform()->UpdateAnimation(dt);

    // 10-14: the free-flight controller is held while the 2-D display is in use.
    const bool virtualDisplay = selector->ShouldUseVirtualDisplay();
    m_cameraController->SetBlocked(virtualDisplay);
    Tutorial::Instance().Update(dt);
    core->GetObjectScene()->RemoveUnreferenced();
    Qe::RenderStatistics::Get().UpdateFPS(dt);
    TaskManager::GetInstance().RunMainThreadTasks();

    // 15-19.
    if (!capturePending)
        m_cameraController->Update(dt, m_inputConsumed);
    core->GetVirtualDisplay()->Update(dt);
    core->GetTablet()->Update(dt);
    m_toolchain->UpdateWristTransform();
    core->GetWristwatch()->Update();
    core->GetFlipMenu()->Update(dt);
    core->GetVoicePrompt()->Update(dt);
    if (!capturing)
    {
        narration->Update(dt);
        core->GetLearningModuleState()->Update(dt);
        core->GetLearningModuleRecorderState()->Update(dt);
    }
    core->GetPresentationManager()->Update();

    // 20: the project that the session (or a presentation) names.
    if (world->m_changed && (!capturePending || narrationPlaying))
        FollowSharedProject();

    // 21.
    core->GetCaptureManager()->Update(dt);
    core->GetPodium()->Update(dt);
    if (Preview* preview = core->GetPreview())
        preview->Update();
    core->GetImageArc()->Update();
    core->GetImageRender()->Update();
    core->GetAvatarManager()->Update(dt);
    keyFrames->Update(dt);

    // 22-23: the mouse turns the current project; the projects advance.
    BaseProject* project = core->GetProject();
    m_projectManipulator->SetDisabled(!project || virtualDisplay);
    m_projectManipulator->SetMenuOpen(core->GetMenuStateMachine()->IsMenuOpen());
    const bool demoMode = ConfigManager::GetBoolVariable("demoMode");
    if (project)
    {
        if (demoMode)
        {
            PushDemoModeLines(room);
            room->PushTextline("<n>");
        }
        project->Update(dt);
        if (VoxelProject* attached = core->GetAttachedProject())
            attached->Update(dt);
        m_projectManipulator->Update();
    }
    else if (mode != 2)
    {
        // 24: the welcome panel, rebuilt every frame.
        room->PushTextline("<b>Welcome to Veltrin!</b>");
        if (demoMode)
        {
            room->PushTextline("<n>");
            PushDemoModeLines(room);
        }
        room->PushTextline("<n>");
        room->PushTextline("Press the menu button to open the Project Menu.<n>In 2D mode, the "
                           "keyboard menu button is the <b>CTRL</b> button.");
        room->PushTextline("Launch VR mode at the bottom-right corner of this screen,<n>or move "
                           "around with the <b>WASD</b> or <b>Arrow</b> keys and mouse. ");
    }

    // 25-27.
    if (core->GetScreenSaver()->GetIsExhibitMode())
        core->GetScreenSaver()->Update(dt);
    if (MultiplayerServer* server = core->GetLocalServer(); server && server->IsRunning())
    {
        room->PushTextline("<b>Running server: %s</b>", server->GetServerName().c_str());
        room->PushTextline("Users:");
        for (const auto& client : server->GetClientInfo())
        {
            const uint32_t a = uint32_t(client.ip);
            room->PushTextline("%d.%d.%d.%d:%d \t loss: %d%% \t %s", int(a >> 24 & 0xFF),
                               int(a >> 16 & 0xFF), int(a >> 8 & 0xFF), int(a & 0xFF), client.port,
                               client.loss, client.name.c_str());
        }
    }
    if (mode == 2)
        room->PushTextline("<b>Connected to Veltrin Server:</b>");
    else if (mode == 3)
        room->PushTextline("<b>Recording...</b>");

    // 28-30.
    SynchroniseTransforms();
    m_toolchain->Update(dt);
    if (mode == 2)
        ListParticipants(userId);

    // 31-32.
    if (vr && userId != -1 && client->IsActiveState())
    {
        const int32_t hardware = vr->GetDeviceType();
        if (userId >= 0 && userId < StateSync::WorldStateBlock::k_slots &&
            world->Get<uint8_t>(StateSync::WorldStateBlock::HardwareType + size_t(userId)) !=
                hardware)
            client->UpdateHardwareType(hardware);
    }
    core->GetUserGeometrySync()->Flush();
    core->GetUserGeometrySync()->ApplyPeerGeometry();
    core->GetMenuStateMachine()->OnTick(dt);
    core->GetDroneCamera()->Update();
    core->GetTeleprompter()->Update(dt);
    const float textScaleX = m_dpiX > 0 ? 72.0f / float(m_dpiX) : 1.0f;
    selector->Update(m_screenSizes, glm::vec2(textScaleX), dt);
    room->Update(dt);
    core->GetSupplementalFileManager()->Update();
    core->GetMonitorLaser()->Update();

    // 33-34: the tracked head, the mirror seat and the tracking origin.
    Qe::VRWorldTransform* worldTransform = core->GetVRWorldTransform();
    if (vr)
        worldTransform->SetTrackedPoint(vr->GetHeadPosition());
    if (world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled))
    {
        worldTransform->SetTranslation(glm::vec3(0.0f, -0.9f, 1.3f) -
                                       worldTransform->GetAnchorPoint());
        worldTransform->SetRotation(0.0f);
    }
    AlignToDroneCamera();
    const int32_t origin = vr ? vr->GetTrackingSpace() : 1;
    if (origin != s_lastTrackingOrigin)
    {
        m_cameraController->SyncCameraToWorld();
        keyFrames->ResetCameraTransformation();
        if (capturePending)
            keyFrames->SetTime(0, true);
        s_lastTrackingOrigin = origin;
    }

    // 35-36.
    if (!capturing && !narration->GetIsRestoringState())
        world->m_changed = false;
    if (S3Handler* s3 = core->GetS3Handler())
        s3->Update();
    core->GetDDEHandler()->CheckForPrivateServerLaunch();
    core->GetDDEHandler()->CheckForTesseryLaunch();
    core->GetMP4Decoder()->Update(dt);
}

void veApplication::FollowSharedProject()
{
    Core* core = m_core;
    StateSync::WorldState* world = core->GetWorldState();
    VolumeLibrary* library = core->GetVolumeLibrary();
    std::string opened, attachedName;
    StateSync::WorldStateFields::GetStringField(world->m_sections, StateSync::OpenedProjectSection,
                                                opened);
    StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                StateSync::AttachedProjectSection, attachedName);

    if (core->GetPresentationManager()->GetState() == 1)
    {
        for (const auto& item : core->GetPresentationManager()->GetCurrentPresentation().projects)
        {
            for (std::string* name : {&opened, &attachedName})
            {
                if (item.name != *name)
                    continue;
                const VolumeLibrary::LibraryEntry found = library->GetProjectByHash(item.hash);
                if (!found.name.empty())
                    *name = found.name;
            }
        }
    }

    BaseProject* project = core->GetProject();
    VoxelProject* attached = core->GetAttachedProject();
    const bool mainDiffers = project ? project->GetProjectName() != opened : opened != kNoProject;
    const bool attachedDiffers =
        attached ? attached->GetProjectName() != attachedName : attachedName != kNoProject;
    if ((!opened.empty() && mainDiffers) || (!attachedName.empty() && attachedDiffers))
    {
        const VolumeLibrary::LibraryEntry entryA = library->GetEntry(opened);
        const VolumeLibrary::LibraryEntry entryB = library->GetEntry(attachedName);
        if ((entryA.path.empty() && opened != kNoProject) ||
            (entryB.path.empty() && !attachedName.empty() && attachedName != kNoProject))
        {
            // The session names data this machine does not hold: stand-in projects keep
            // the room in step with the others.
            CloseOpenedProject();
            const std::string placeholder =
                Qe::FileSystem::GetAbsolutePath("empty.veg", Qe::Location::ProgramData).string();
            const std::string second =
                entryB.path.empty()
                    ? std::string()
                    : Qe::FileSystem::GetAbsolutePath("empty2.veg", Qe::Location::ProgramData)
                          .string();
            OpenProjectByPath(placeholder, second, true);
        }
        else
        {
            CloseOpenedProject();
            if (!entryA.path.empty())
                OpenProjectByPath(entryA.path, entryB.path, false);
        }
    }
    else if (opened.empty() && project && core->GetNarrationPlayer()->GetState() != 2 &&
             core->GetNarrationPlayer()->GetState() != 3)
    {
        CloseOpenedProject();
    }
}

void veApplication::SynchroniseTransforms()
{
    Core* core = m_core;
    MultiplayerClient* client = core->GetMultiplayerClient();
    StateSync::WorldState* world = core->GetWorldState();
    const bool changed = world->m_changed;

    auto syncProject = [&](BaseProject* project, bool attached)
    {
        if (!project || !project->GetTransformation())
            return;
        ITransformation* transformation = project->GetTransformation();
        const glm::mat4 shared = world->Get<glm::mat4>(
            attached ? StateSync::WorldStateBlock::AttachedProjectTransformation
                     : StateSync::WorldStateBlock::ProjectTransformation);
        if (project->GetIsTransformationDirty())
        {
            if (attached)
                client->UpdateAttachedProjectTransform(transformation->GetUnscaledTransform());
            else
                client->UpdateProjectTransform(transformation->GetUnscaledTransform());
            project->SetIsTransformationDirty(false);
        }
        else if (changed && !IsZero(shared))
        {
            transformation->SetTransform(shared);
        }
    };
    auto syncMeshes = [&](BaseProject* project, bool attached)
    {
        VoxelProject* voxels = BaseProject::ToVoxelProject(project);
        std::shared_ptr<MeshSet> meshes = voxels ? voxels->GetMeshSetPtr() : nullptr;
        if (!meshes)
            return;
        const glm::mat4 shared =
            world->Get<glm::mat4>(attached ? StateSync::WorldStateBlock::AttachedMeshTransformation
                                           : StateSync::WorldStateBlock::MeshTransformation);
        if (meshes->GetIsTransformDirty())
        {
            if (attached)
                client->UpdateAttachedMeshTransform(meshes->GetTransform());
            else
                client->UpdateMeshTransform(meshes->GetTransform());
            meshes->SetIsTransformDirty(false);
        }
        else if (changed && !IsZero(shared))
        {
            meshes->SetTransform(shared);
        }
    };
    BaseProject* project = core->GetProject();
    syncProject(project, false);
    syncMeshes(project, false);
    syncProject(core->GetAttachedProject(), true);
    syncMeshes(core->GetAttachedProject(), true);
}

void veApplication::ListParticipants(int32_t ownSlot)
{
    Core* core = m_core;
    const uint32_t slots = core->GetMultiplayerClient()->GetClientSlots();
    const StateSync::WorldState* world = core->GetWorldState();
    StateSync::StringList names;
    StateSync::WorldStateFields::GetStringListField(world->m_sections, StateSync::UserNamesSection,
                                                    names);
    for (int j = 0; j < 32; ++j)
    {
        if (!(slots & (1u << j)))
            continue;
        std::string colour, name;
        if (j == ownSlot)
        {
            colour = argbInt2rgbaHexStr(ConfigManager::GetIntVariable("avatarColorARGB"));
            name = ConfigManager::GetStringVariable("avatarName");
        }
        else
        {
            colour = argbInt2rgbaHexStr(
                world->Get<int32_t>(StateSync::WorldStateBlock::UserColors + 4 * size_t(j)));
            name = size_t(j) < names.size() ? names[size_t(j)] : "";
        }
        if (name.size() > 24)
            name.resize(24);
        core->GetRoom()->PushTextline("<b><c#%s>%s </c></b>", colour.c_str(), name.c_str());
    }
}

void veApplication::AlignToDroneCamera()
{
    const StateSync::WorldState* world = m_core->GetWorldState();
    const glm::mat4 drone = world->Get<glm::mat4>(StateSync::WorldStateBlock::DroneCameraTransform);
    Qe::VRWorldTransform* transform = m_core->GetVRWorldTransform();
    if (drone != glm::mat4(1.0f) && ConfigManager::GetBoolVariable("demoMode") &&
        drone != m_lastDroneAlignment)
    {
        glm::vec2 a(drone * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
        glm::vec2 b(transform->GetBaseMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
        if (glm::length(a) > 0.0f && glm::length(b) > 0.0f)
        {
            a = glm::normalize(a);
            b = glm::normalize(b);
            float angle = std::asin(glm::clamp(a.y * b.x - a.x * b.y, -1.0f, 1.0f));
            if (a.x * b.x + a.y * b.y < 0.0f)
                angle = 3.1415927f - angle;
            transform->SetRotation(angle);
            transform->SetTranslation(glm::vec3(drone[3]) - transform->GetTrackedWorldPosition() +
                                      transform->GetTranslation());
            transform->StopAnimation();
        }
    }
    m_lastDroneAlignment = drone;
}
