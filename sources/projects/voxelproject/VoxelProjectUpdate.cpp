#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "foundation/headslabmanager/HeadSlabManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/conversion/LiveProjectBuilder.h"
#include "foundation/voxels/crosshair/Crosshair.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/ProjectServices.h"
#include "projects/detail/ProjectVisualizationServices.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/Tablet.h"
#include "vrroom/RoomManager.h"

#include <cmath>

void VoxelProject::LoadFirstFrame()
{
    if (GetFrameCount() > 0)
        LoadFrame(0, true);
}

void VoxelProject::LoadFrame(int frame, bool share)
{
    if (frame < 0 || frame >= GetFrameCount() || frame == m_currentFrameId)
        return;
    m_currentFrameId = frame;
    if (std::fabs(std::round(m_framePosition) - float(frame)) >= 1.0f)
        m_framePosition = float(frame);
    m_octree->SetFrame(frame);
    m_frameLoadState = 1;
    if (share && !m_playing)
        PublishFrame(frame);
}

void VoxelProject::PublishFrame(int frame) const
{
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    if (!client)
        return;
    if (GetIsAttached())
        client->UpdateAttachedTimepointID(uint32_t(frame));
    else
        client->UpdateTimepointID(uint32_t(frame));
}

void VoxelProject::LoadNextFrame()
{
    SwitchFrame(true);
}

void VoxelProject::LoadPreviousFrame()
{
    SwitchFrame(false);
}

void VoxelProject::SwitchFrame(bool forward)
{
    const int frames = GetFrameCount();
    if (frames == 1)
    {
        VE_LOG_WARNING("Can not load next frame! There only one frame.");
        return;
    }
    if (frames < 1)
        return;
    m_framePosition += forward ? 1.0f : -1.0f;
    int target = int(std::lround(m_framePosition));
    UpdateKeyFrameTime();
    ProjectServices* core = GetCore();
    KeyFrameManager* keyFrames = core ? core->GetKeyFrameManager() : nullptr;
    const int64_t t = keyFrames ? keyFrames->GetTime() : 0;
    const int64_t e = keyFrames ? keyFrames->GetEndTime() : 0;
    if (target >= frames && t > e)
        target = m_looping ? 0 : frames - 1;
    if (target < 0)
        target = m_looping ? frames - 1 : 0;
    LoadFrame(((target % frames) + frames) % frames, true);
}

void VoxelProject::UpdateKeyFrameTime()
{
    ProjectServices* core = GetCore();
    KeyFrameManager* keyFrames = core ? core->GetKeyFrameManager() : nullptr;
    if (!keyFrames)
        return;
    const int32_t time = int32_t(m_framePosition * 1000.0f / GetFrameHzValue());
    if (keyFrames->GetPlayIntroSequence() || keyFrames->GetPlayKeyFrameSequence() ||
        keyFrames->GetIsCapturing())
        return;
    keyFrames->SetTime(time, false);
    keyFrames->SetAreMenusDirty(true, true);
}

void VoxelProject::SetPlayState(bool playing, bool share)
{
    m_playing = playing;
    if (!share)
        return;
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    if (!client)
        return;
    if (GetIsAttached())
        client->UpdateIsAttachedMoviePlaying(playing);
    else
        client->UpdateIsMoviePlaying(playing);
    if (!playing)
        PublishFrame(m_currentFrameId);
}

void VoxelProject::SetFrameHzIndex(int index, bool share)
{
    const int count = GetFrameHzIndexEnd();
    m_frameHzIndex = ((index % count) + count) % count;
    UpdateKeyFrameTime();
    if (!share)
        return;
    ProjectServices* core = GetCore();
    if (MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr)
    {
        if (GetIsAttached())
            client->UpdateAttachedFrameHz(uint8_t(m_frameHzIndex));
        else
            client->UpdateFrameHz(uint8_t(m_frameHzIndex));
    }
}

void VoxelProject::ResetFrameHz()
{
    SetFrameHzIndex(m_defaultFrameHzIndex, true);
}

void VoxelProject::UpdateProject(float seconds)
{
    BaseProject::Update(seconds); // the base step, not this override
    ProjectServices* core = GetCore();
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    KeyFrameManager* keyFrames = core ? core->GetKeyFrameManager() : nullptr;
    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;

    if (m_blockSelector)
        m_blockSelector->Draw();

    if (world && world->Get<uint8_t>(StateSync::WorldStateBlock::MVDSource) != 0)
    {
        std::shared_ptr<MVD::Visualization>& view = m_multivariateData[MVD::DataSource(
            world->Get<uint8_t>(StateSync::WorldStateBlock::MVDSource))];
        if (!view)
            view = std::make_shared<MVD::Visualization>(MakeProjectVisualizationServices(core),
                                                        MVD::DataTable());
        view->Update();
    }

    if (m_transformation)
    {
        glm::vec3 scale(1.0f);
        const glm::vec3 voxel = m_project.GetVoxelSize();
        if (ConfigManager::GetBoolVariable("forceIsotropicity") && voxel.x > 0.0f &&
            voxel.y > 0.0f && voxel.z > 0.0f)
        {
            const glm::vec3 inverse = 1.0f / voxel;
            const float m = glm::dot(inverse, inverse) * 0.33333334f;
            scale = inverse / std::sqrt(m);
        }
        m_transformation->SetCorrectionScale(scale);
    }

    if (m_liveProjectBuilder)
        UpdateLiveProject();

    const bool capturing = keyFrames && keyFrames->GetIsCapturing();
    if (capturing && narration && narration->GetState() == 2)
    {
        const int rate = ConfigManager::GetIntVariable("captureFrameRate");
        m_playbackTimer += rate > 0 ? 1.0f / float(rate) : seconds;
    }
    else
    {
        m_playbackTimer += seconds;
    }

    const bool screenSaverOn = core && core->GetIsScreenSaverOn();
    m_octree->SetUseFakeHeadPosition(capturing);
    m_octree->SetUseHeadClipping(!capturing && !screenSaverOn);

    if (world && world->m_changed)
        ReceiveSharedProjectSettings();

    StepPlayback();

    m_octree->Update();
    if (m_frameLoadState == 1 && m_octree->GetCountOfMissingBlock() == 0 &&
        !m_octree->HasMaskBlocksToSave())
        m_frameLoadState = 2;

    if (ConfigManager::GetBoolVariable("showCitation") && m_citationTexture)
        DrawCitationPanel();

    const bool shared =
        (client && client->GetState() == 2) || (narration && narration->GetState() == 2);
    const bool cut = shared ? (world && world->Get<bool>(StateSync::WorldStateBlock::CutMeshes))
                            : ConfigManager::GetBoolVariable("cutMesh");
    if (m_meshSet)
        m_meshSet->SetCutPlaneCount(cut ? m_octree->GetCutPlaneCount() : 0);

    RoomManager* room = core ? core->GetRoom() : nullptr;
    if (room)
    {
        room->PushTextline("Project name: <c#a0a010ff>%s</c>", GetProjectName().c_str());
        room->PushTextline("Current experiment: <c#dd733cff>%s</c>", m_currentExperiment.c_str());
        room->PushTextline("Frame: <c#a0a010ff>%d</c>", m_currentFrameId + 1);
        room->PushTextline("Total number of frames: <c#a0a010ff>%d</c>", GetFrameCount());
        RenderSchemes::Render* render =
            m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
        room->PushTextline("Current shader: <c#a0a010ff>%s</c>",
                           render ? render->GetName().c_str() : "");
        if (SWCManager* skeleton = GetSWCManager(); skeleton && skeleton->GetProofreadingMode())
        {
            room->PushTextline("<c#20a0d0ff>%d nodes checked</c>", skeleton->GetVisitedCount());
            room->PushTextline("<c#20a0d0ff>%d nodes total</c>",
                               skeleton->GetContractedNodeCount());
        }
    }

    if (m_autoCounter && room)
    {
        const float progress = m_autoCounter->GetProgress();
        if (!room->HasProgressBar() && progress != 1.0f)
            room->OpenProgressBar("Auto Counting");
        room->UpdateProgressBar(progress);
        if (room->HasProgressBar() && progress >= 1.0f)
            room->CloseProgressBar();
    }

    // A per-mask histogram belongs to the mask statistics, not to the tablet: it waits
    // until the last pending mask was measured.
    Tablet* tablet = core ? core->GetTablet() : nullptr;
    if (m_octree->GetIsHistogramReady() && m_pendingMaskIds.empty())
    {
        if (tablet)
        {
            tablet->SetHistogram(m_octree->GetHistogram(), m_colorMatrix);
            tablet->SetAverageIntensities(m_octree->GetAverageIntensities(), m_colorMatrix);
            tablet->SetPorosity(m_octree->GetPorosity());
        }
        m_octree->SetIsHistogramReady(false);
    }
    if (m_octree->GetIsColocReady())
    {
        if (tablet)
            tablet->SetColocResults(m_octree->GetColocCoeff());
        m_octree->SetIsColocReady(false);
    }

    if (HeadSlabManager* slab = GetSlabManager())
        slab->Update(core ? core->GetVRWorldTransform() : nullptr, this);

    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (render && !render->IsOptionEnabled("CUT_PLANE") && m_octree->GetCutPlaneCount() > 0)
    {
        render->EnableOption("CUT_PLANE", true, false);
        if (client)
        {
            if (GetIsAttached())
                client->UpdateAttachedShaderVariant(render->GetActiveVariant());
            else
                client->UpdateShaderVariant(render->GetActiveVariant());
        }
    }

    if (m_meshSet && m_transformation)
    {
        Qe::VRWorldTransform* vrWorld = core ? core->GetVRWorldTransform() : nullptr;
        const glm::vec3 tracked = vrWorld ? vrWorld->GetTrackedWorldPosition() : glm::vec3(0.0f);
        m_meshSet->Update(GetGrFront(), m_transformation->WorldToLocal(tracked), seconds);
    }

    if (m_liveProjectBuilder)
        m_liveProjectBuilder->Update();
    if (m_crosshair)
        m_crosshair->Update();

    if ((client && client->GetState() == 2) || (narration && narration->GetState() == 2))
        FollowSharedPlayback();

    m_tasks->RunOneMainThreadTask();
}

void VoxelProject::UpdateLiveProject()
{
    ProjectServices* core = GetCore();
    const glm::vec3 dimensions = m_project.GetProjectDimensions();
    if (dimensions != m_cachedStackSize)
    {
        m_cachedStackSize = dimensions;
        if (m_transformation)
            m_transformation->SetBoundingBox(-dimensions * 0.5f, dimensions * 0.5f);
        BindOctree();
        if (MenuStackServices* menus = core ? core->GetMenuStateMachine() : nullptr)
            menus->ReloadWristMenu(GetChannelCount(), core->HasAttachedProject());
        ResetPositionInRoom();
    }
    const int frames = GetFrameCount();
    if (frames != m_cachedFrameCount)
    {
        m_cachedFrameCount = frames;
        LoadFrame(frames - 1, true);
    }
    RoomManager* room = core ? core->GetRoom() : nullptr;
    if (room && m_cachedFrameCount > 0)
    {
        room->PushTextline("<c#ff7777ff>Live Project Frames Dropped:<b> %d%%</b></c>",
                           m_liveProjectBuilder->GetDroppedFramesCount() * 100 /
                               m_cachedFrameCount);
        const double latency = m_liveProjectBuilder->GetLastFrameSeconds();
        if (latency != -1.0)
            room->PushTextline("<c#ff7777ff>Latency for Last Frame:<b> %.2f seconds</b></c>",
                               latency);
    }
}

void VoxelProject::StepPlayback()
{
    if (!m_playing)
    {
        m_movieStalling = false;
        return;
    }
    const float period = 1.0f / GetFrameHzValue();
    if (m_playbackTimer <= period)
        return;
    m_playbackTimer = 0.0f;
    if (m_currentFrameId != m_stallCheckFrameId)
    {
        m_movieStalling = m_octree->GetCountOfMissingBlock() > 0;
        m_stallCheckFrameId = m_currentFrameId;
    }
    if (GetFrameCount() <= 1 || m_frameLoadState != 2)
        return;
    if (m_looping)
    {
        SwitchFrame(true);
        return;
    }
    const int last = GetFrameCount() - 1;
    if (m_bounceForward)
    {
        if (m_currentFrameId >= last)
        {
            m_bounceForward = false;
            SwitchFrame(false);
        }
        else
        {
            SwitchFrame(true);
        }
    }
    else if (m_currentFrameId > 0)
    {
        SwitchFrame(false);
    }
    else
    {
        m_bounceForward = true;
        SwitchFrame(true);
    }
}

void VoxelProject::FollowSharedPlayback()
{
    ProjectServices* core = GetCore();
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    if (!world)
        return;
    const bool attached = GetIsAttached();
    const bool playing =
        world->Get<bool>(attached ? StateSync::WorldStateBlock::IsAttachedMoviePlaying
                                  : StateSync::WorldStateBlock::IsMoviePlaying);
    const uint8_t hz = world->Get<uint8_t>(attached ? StateSync::WorldStateBlock::AttachedFrameHz
                                                    : StateSync::WorldStateBlock::FrameHz);
    const int frame = world->Get<int32_t>(attached ? StateSync::WorldStateBlock::AttachedTimepointID
                                                   : StateSync::WorldStateBlock::TimepointID);
    if (playing != m_playing)
    {
        m_playing = playing;
        m_movieControlsDirty = true;
    }
    if (int(hz) != m_frameHzIndex)
    {
        m_frameHzIndex = (9 + int(hz)) % 9;
        UpdateKeyFrameTime();
        m_movieControlsDirty = true;
    }
    if (!m_playing && frame != m_currentFrameId)
    {
        LoadFrame(frame, false);
        m_movieControlsDirty = true;
    }
}

void VoxelProject::RenderProject(int target, bool multisampled, Qe::Camera* camera)
{
    if (m_dataSliceRenderer)
        m_dataSliceRenderer->Render(camera, glm::mat4(1.0f), this);
    if (m_meshSet)
        m_meshSet->Render(camera);
    if (GeometryRenderer* front = GetGrFront(); front && m_transformation)
        front->DrawGeometry(*camera, m_transformation->GetCorrectedTransform());
    if (DVIDGrabber* dvid = GetDVIDGrabber())
        dvid->Draw(camera, this);

    if (!m_pendingMaskIds.empty())
    {
        const uint16_t id = m_pendingMaskIds.back();
        m_pendingMaskIds.pop_back();
        m_octree->SetMaskID(id);
        m_octree->SetCreateHistogram(true, 0, true);
        m_perMaskHistogram = true;
    }
    else if (m_perMaskHistogram)
    {
        if (m_roiManager)
            m_octree->SetMaskID(m_roiManager->GetMaskID());
        CreateHistogram();
        m_perMaskHistogram = false;
    }

    m_octree->Draw(unsigned(target), multisampled, camera);
    m_octree->OnDrawFinish();
}
