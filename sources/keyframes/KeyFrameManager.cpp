#include "keyframes/KeyFrameManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/learningmodules/DroneCamera.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
int Modulo(int value, int count)
{
    return ((value % count) + count) % count;
}
} // namespace

KeyFrameManager::KeyFrameManager(KeyFrameServices* core)
    : m_core(core), m_cameraTrack(std::make_shared<CameraTrack>(core)),
      m_worldStateTrack(std::make_shared<WorldStateTrack>(core))
{
}

ITrack& KeyFrameManager::PlayingTrack() const
{
    if (m_playIntroSequence)
        return *m_cameraTrack;
    return *m_worldStateTrack;
}

void KeyFrameManager::SetTime(int32_t time, bool apply)
{
    if (time < 0)
        return;
    m_lastTime = m_time;
    m_time = time;
    UpdateTotalTime();
    if (apply)
        PlayingTrack().SetTime(m_time);
    LoadFrameForTime();
}

int32_t KeyFrameManager::GetEndTime() const
{
    int32_t end = std::max(0, m_worldStateTrack->GetEndTime());
    if (m_playIntroSequence)
        end = std::max(end, m_cameraTrack->GetEndTime());
    return end;
}

std::shared_ptr<ITrack> KeyFrameManager::GetKeyFrameTrack(int index) const
{
    if (index == 0)
        return m_cameraTrack;
    if (index == 1)
        return m_worldStateTrack;
    return nullptr;
}

KeyFrameSpan KeyFrameManager::GetKeyFrameTime(int index) const
{
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    return track ? track->GetKeyFrameSpan(m_time) : KeyFrameSpan{};
}

void KeyFrameManager::JumpTimeToKeyFrame(int index, bool forward)
{
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    if (!track)
        return;
    const std::map<int32_t, int32_t> keyFrames = track->GetKeyFrames();
    if (keyFrames.empty())
        return;
    int32_t target = 0;
    if (forward)
    {
        const auto next = keyFrames.upper_bound(m_time);
        target = next != keyFrames.end() ? next->first : keyFrames.begin()->first;
    }
    else
    {
        const auto at = keyFrames.lower_bound(m_time);
        target = at != keyFrames.begin() ? std::prev(at)->first : std::prev(keyFrames.end())->first;
    }
    SetTime(target, true);
}

void KeyFrameManager::SetTimeAndMoveKeyFrame(int index, int32_t newTime)
{
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    if (!track)
        return;
    const KeyFrameSpan span = track->GetKeyFrameSpan(m_time);
    const int64_t diff = int64_t(newTime) - m_time;
    const int64_t to = span.time + diff;
    if (span.time < 0 || to < 0 || to > INT32_MAX ||
        !track->MoveKeyFrame(span.time, int32_t(to), span.hold))
        return;
    if (newTime >= 0)
    {
        m_lastTime = m_time;
        m_time = newTime;
        UpdateTotalTime();
        LoadFrameForTime();
    }
    // Every key frame after the moved one follows it; moving toward the later ones starts
    // from the last, so that none runs into its neighbour.
    const std::map<int32_t, int32_t> keyFrames = track->GetKeyFrames();
    std::vector<std::pair<int32_t, int32_t>> later(keyFrames.upper_bound(int32_t(to)),
                                                   keyFrames.end());
    if (diff > 0)
        std::reverse(later.begin(), later.end());
    if (diff != 0)
        for (const auto& [time, hold] : later)
            track->MoveKeyFrame(time, int32_t(time + diff), hold);
}

void KeyFrameManager::DeleteCurrentKeyFrame(int index)
{
    if (const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index))
        track->DeleteKeyFrame(m_time);
}

void KeyFrameManager::DeleteAllKeyFrames()
{
    m_worldStateTrack->DeleteAllKeyFrames();
    if (KeyFrameProject* project = m_core ? m_core->GetProject() : nullptr)
        if (KeyFrameRoi* roi = project->GetROIManager())
            roi->ResetROI();
    m_lastTime = m_time;
    m_time = 0;
    UpdateTotalTime();
    PlayingTrack().SetTime(0);
    LoadFrameForTime();
}

void KeyFrameManager::ResetUserKeyFrames()
{
    m_worldStateTrack->DeleteAllKeyFrames();
    m_totalTime = 10000;
    m_playKeyFrameSequence = false;
    m_time = 0;
    m_menusDirty = {true, true};
    m_previewReady = false;
}

void KeyFrameManager::InjectDB(const ProjectIO::DBAccessor& store)
{
    m_db = store;
    m_worldStateTrack->Load(m_db);
}

void KeyFrameManager::SetPlayIntroSequence(bool play)
{
    m_playIntroSequence = play;
    if (!play)
        SetTime(0, false);
}

void KeyFrameManager::SetPlayKeyFrameSequence(bool play)
{
    m_playKeyFrameSequence = play;
    if (play)
        m_keyFramesActive = true;
    else
        m_time -= m_time % 100;
}

static RenderSchemes::Render::FloatSlider* PerformanceSlider(KeyFrameProject* project)
{
    RenderSchemes* schemes = project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    return render ? render->FindFloatSlider("Performance") : nullptr;
}

void KeyFrameManager::SaveStrideAndFoveation(KeyFrameProject* project)
{
    if (!project)
        return;
    const int slot = project->GetIsAttached() ? 1 : 0;
    if (RenderSchemes::Render::FloatSlider* slider = PerformanceSlider(project))
    {
        m_savedPerformance[slot] = slider->value;
        slider->value = slider->min;
    }
    m_savedFoveation[slot] = project->GetIsFoveatedEnabled();
    m_foveationSaved[slot] = true;
}

void KeyFrameManager::RecoverStrideAndFoveation(KeyFrameProject* project)
{
    if (!project)
        return;
    const int slot = project->GetIsAttached() ? 1 : 0;
    RenderSchemes::Render::FloatSlider* slider = PerformanceSlider(project);
    if (m_savedPerformance[slot] != -1.0f && slider)
    {
        slider->value = m_savedPerformance[slot];
        m_savedPerformance[slot] = -1.0f;
    }
    // Only a saved state comes back: a capture that saved nothing leaves the user's
    // foveation as it is.
    if (m_foveationSaved[slot])
    {
        project->SetFoveated(m_savedFoveation[slot]);
        m_foveationSaved[slot] = false;
    }
}

void KeyFrameManager::SetIsCapturing(bool capturing)
{
    m_isCapturing = capturing;
    const bool highQuality = ConfigManager::GetBoolVariable("useHighDataQuality");
    KeyFrameProject* projects[2] = {m_core ? m_core->GetProject() : nullptr,
                                    m_core ? m_core->GetAttachedProject() : nullptr};
    if (!capturing)
    {
        m_time -= m_time % 100;
        for (KeyFrameProject* project : projects)
        {
            if (!project)
                continue;
            if (OctreeDriver* octree = project->GetOctree())
                octree->SetForceHighRes(false);
            RecoverStrideAndFoveation(project);
        }
    }
    else if (highQuality && projects[0] && projects[0]->GetOctree())
    {
        for (KeyFrameProject* project : projects)
        {
            if (!project)
                continue;
            if (OctreeDriver* octree = project->GetOctree())
                octree->SetForceHighRes(true);
            SaveStrideAndFoveation(project);
            project->SetFoveated(false);
        }
    }
    if (highQuality && m_core)
        if (VRModeServices* selector = m_core->GetVRSelector())
            selector->TrySetState(0);
}

void KeyFrameManager::SetAreMenusDirty(bool left, bool right)
{
    m_menusDirty = {left, right};
    if (left || right)
        UpdateTotalTime();
}

void KeyFrameManager::UpdateTotalTime()
{
    const int64_t margin = int64_t(float(m_totalTime) * 0.05f);
    const int64_t total =
        std::max({int64_t(10000), m_time + margin, m_worldStateTrack->GetEndTime() + margin});
    m_totalTime = int32_t(std::min<int64_t>(total, INT32_MAX));
}

void KeyFrameManager::LoadFrameForTime()
{
    // Every project is a volume; one of another kind would have no frames.
    KeyFrameProject* volume = m_core ? m_core->GetProject() : nullptr;
    if (!volume)
        return;
    KeyFrameProject* attached = m_core->GetAttachedProject();
    const float seconds = float(m_time) * 0.001f;
    const int frame = int(volume->GetFrameHzValue() * seconds);
    if (!attached)
    {
        // A volume without frames has none to load.
        if (frame >= 0 && volume->GetFrameCount() > 0)
            volume->LoadFrame(Modulo(frame, volume->GetFrameCount()), true);
        return;
    }
    const int count = std::max(volume->GetFrameCount(), attached->GetFrameCount());
    if (count <= 0)
        return;
    if (frame >= 0)
        volume->LoadFrame(Modulo(frame, count), true);
    const int attachedFrame = int(attached->GetFrameHzValue() * seconds);
    if (attachedFrame >= 0)
        attached->LoadFrame(Modulo(attachedFrame, count), true);
}

void KeyFrameManager::DrawKeyFrames()
{
    m_worldStateTrack->DrawKeyFrames(m_time);
}

void KeyFrameManager::Update(float dt)
{
    if (!m_keyFramesActive)
        return;
    VRModeServices* selector = m_core ? m_core->GetVRSelector() : nullptr;
    if (m_playIntroSequence || m_playKeyFrameSequence)
    {
        PlayingTrack().SetTime(m_time);
        const float x = dt * 1000.0f + m_carry;
        const int32_t step = int32_t(x);
        m_time += step;
        m_carry = x - float(step);
        if (selector && selector->ShouldUseVirtualDisplay() && !m_playIntroSequence)
            DrawKeyFrames();
        if (m_time > PlayingTrack().GetEndTime())
            m_time = 0;
        LoadFrameForTime();
    }
    else if (!m_isCapturing && !m_isCapturingPreview && !m_shouldStartCapture)
        DrawKeyFrames();
}

void KeyFrameManager::ResetCameraTransformation()
{
    m_playIntroSequence = false;
    if (!m_core)
        return;
    Qe::Camera* camera = m_core->GetCamera();
    Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    if (!camera || !world)
        return;
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    const int mode = client ? client->GetState() : 0;
    VRModeServices* selector = m_core->GetVRSelector();
    const bool virtualDisplay = selector && selector->ShouldUseVirtualDisplay();
    if (!virtualDisplay && mode != 2)
    {
        world->SetRotation(0.0f);
        camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        world->SetTranslation(glm::vec3(0.0f, -1.5f, 1.5f));
        return;
    }
    DroneCamera* drone = m_core->GetDroneCamera();
    if (m_isCapturing || mode == 2 || (drone && drone->GetIsDroneEnabled()))
        return;

    float top = 0.0f;
    if (KeyFrameProject* project = m_core->GetProject())
        if (ITransformation* placement = project->GetTransformation())
        {
            placement->ResetPlacement();
            glm::vec3 low, high;
            placement->GetBoundingBox(low, high);
            top = placement->LocalToWorld(high).y;
        }
    const float z = selector && selector->GetCurrentState() == 2 ? world->GetTranslation().z : 0.0f;

    const glm::vec3 f = camera->GetForward();
    glm::vec2 flat(f.x, f.y);
    const float length = glm::length(flat);
    if (length > 0.0f)
    {
        flat /= length;
        const float a = std::acos(std::clamp(flat.y, -1.0f, 1.0f));
        const bool turnsBack =
            std::abs(1.0f - (flat.x * std::sin(a) + flat.y * std::cos(a))) < 0.0001f &&
            std::abs(flat.y * std::sin(a) - flat.x * std::cos(a)) < 0.0001f;
        world->SetRotation(turnsBack ? world->GetRotation() + a : world->GetRotation() - a);
    }
    world->SetTranslation(glm::vec3(0.0f, 0.0f, z));
    const glm::vec3 p = world->GetTrackedWorldPosition();
    world->SetTranslation(glm::vec3(-p.x, -p.y - (top + 0.5f), z));
}
