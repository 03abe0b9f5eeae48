#include "sphinxvoicecontroller/voicecommandhandlers/ProjectFeatureVoiceCommandHandler.h"

#include "capture/CaptureManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/voxelproject/VoxelProject.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"
#include "sphinxvoicecontroller/detail/VoiceCommandDetail.h"

#include <glm/vec4.hpp>

#include <vector>

using VoiceCmd::Detail::OnOff;

using VoiceCmd::Detail::Already;
using VoiceCmd::Detail::TurnedOnOff;

ProjectFeatureVoiceCommandHandler::ProjectFeatureVoiceCommandHandler(VoiceCommandServices* core)
    : VoiceCommandHandler(core)
{
    for (int32_t id : {10, 14, 12, 15, 9, 17, 18})
        Register(id);
    Subscribe();
}

void ProjectFeatureVoiceCommandHandler::OnEvent(const VoiceCmd::VoiceCommandEvent& event)
{
    m_project = m_core->GetCurrentProject();
    const std::string& word = Keyword(event, 1);
    switch (event.commandId)
    {
    case 9:
        KeyFrames(word);
        break;
    case 10:
        CountingPoints(word);
        break;
    case 12:
        Traces(word);
        break;
    case 14:
        Surfaces(word);
        break;
    case 15:
        Tracks(word);
        break;
    case 17:
        ResetCutPlanes();
        break;
    case 18:
        CloseProject();
        break;
    default:
        break;
    }
}

bool ProjectFeatureVoiceCommandHandler::RequireProject() const
{
    if (m_project)
        return false;
    ShowMessage("Open a project to change a project feature");
    return true;
}

void ProjectFeatureVoiceCommandHandler::KeyFrames(const std::string& word)
{
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    if (RequireProject() || !keyFrames)
        return;
    Switch(word, keyFrames->GetAreKeyFramesActive(),
           {"Show key frames", false, Already("key frames"),
            [keyFrames](bool on) { keyFrames->SetAreKeyFramesActive(on); },
            TurnedOnOff("Key frames")});
}

void ProjectFeatureVoiceCommandHandler::CountingPoints(const std::string& word)
{
    if (RequireProject())
        return;
    CountingPointManager* points = m_project->GetCountingPointManager();
    if (!points)
        return;
    Switch(word, points->GetShowCount(),
           {"Show counting points", false, Already("counting points"),
            [points](bool on) {
                points->SetShowCount(on, {true, true});
            },
            TurnedOnOff("Counting Points")});
}

void ProjectFeatureVoiceCommandHandler::Traces(const std::string& word)
{
    if (RequireProject())
        return;
    SWCManager* traces = m_project->GetSWCManager();
    if (!traces)
        return;
    VoxelProject* bound = m_core->HasBoundProject() ? m_core->GetAttachedProject() : nullptr;
    Switch(word, traces->GetShowSWC(),
           {"Show traces", false, Already("traces"),
            [traces, bound](bool on)
            {
                traces->SetShowSWC(on);
                if (SWCManager* other = bound ? bound->GetSWCManager() : nullptr)
                    other->SetShowSWC(on);
            },
            TurnedOnOff("Traces")});
}

void ProjectFeatureVoiceCommandHandler::Tracks(const std::string& word)
{
    if (RequireProject())
        return;
    if (m_project->GetFrameCount() == 1)
    {
        ShowMessage("Tracks are not enabled for non-timeseries projects");
        return;
    }
    OnionTrackingManager* tracks = m_project->GetOnionTrackingManager();
    if (!tracks)
        return;
    VoxelProject* bound = m_core->HasBoundProject() ? m_core->GetAttachedProject() : nullptr;
    Switch(word, tracks->GetShowPoints(),
           {"Show tracks", false, Already("tracks"),
            [tracks, bound](bool on)
            {
                tracks->SetShowPoints(on);
                if (OnionTrackingManager* other =
                        bound ? bound->GetOnionTrackingManager() : nullptr)
                    other->SetShowPoints(on);
            },
            TurnedOnOff("Tracks")});
}

void ProjectFeatureVoiceCommandHandler::Surfaces(const std::string& word)
{
    if (RequireProject())
        return;
    if (word.empty())
    {
        ShowDidNotCatch("Show Surfaces");
        return;
    }
    MeshManager* meshes = m_project->GetMeshManager();
    if (!meshes)
        return;
    const bool on = word == "toggle" ? !(meshes->GetSurfaceGlobalOpacity() > 0.0f) : IsOnWord(word);
    const float opacity = on ? 1.0f : 0.0f;
    meshes->SetSurfaceGlobalOpacity(opacity);
    for (const auto& [tag, value] : meshes->GetTagOpacities())
        meshes->SetTagOpacity(tag, opacity, true);
    if (const std::shared_ptr<MeshSet> set = m_project->GetMeshSetPtr())
        set->UpdateMeshOpacities();
    meshes->SetAreMenusDirty(true, true);
    VoiceCmd::Detail::RefreshWorldStateKeyFrame(m_core->GetKeyFrameManager());
    ShowMessage(std::string("Surfaces turned ") + OnOff(on));
}

void ProjectFeatureVoiceCommandHandler::ResetCutPlanes()
{
    if (RequireProject())
        return;
    m_project->ResetCutPlaneObject();
    m_project->SetHasOnScreenCutPlaneConfig(false);
    if (m_core->HasBoundProject())
        if (VoxelProject* attached = m_core->GetAttachedProject())
        {
            attached->ResetCutPlaneObject();
            attached->SetHasOnScreenCutPlaneConfig(false);
        }
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        std::vector<glm::vec4> planes(10, glm::vec4(0.0f));
        client->UpdateCutplanes(planes);
    }
    VoiceCmd::Detail::RefreshWorldStateKeyFrame(m_core->GetKeyFrameManager());
    if (CutPlaneManager* cuts = m_project->GetCutPlaneManager())
        cuts->SetAreMenusDirty({true, true});
    ShowMessage("Cutplanes reset");
}

void ProjectFeatureVoiceCommandHandler::CloseProject()
{
    if (!m_project)
    {
        ShowMessage("Open a project to close a project");
        return;
    }
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    if (!menus)
        return;
    VoiceCommandServices* core = m_core;
    menus->ShowPrompt(
        "Your annotations are saved automatically, but if you want to\nsave changes to "
        "visualization settings, press <b>Save & Exit</b>.",
        "Exit the project?", "Cancel", "Exit", "Save & Exit", [] {},
        [menus] { menus->CloseProject(); },
        [core, menus]
        {
            if (VoxelProject* current = core->GetCurrentProject())
                current->SaveSettings();
            if (VoxelProject* attached = core->GetAttachedProject())
                attached->SaveSettings();
            if (CaptureManager* capture = core->GetCaptureManager())
            {
                capture->SetReciever({});
                capture->SetIsThumbnailCapture(false);
            }
            menus->ShowPrompt("Settings saved", 1.0f);
            menus->CloseProject();
        });
}
