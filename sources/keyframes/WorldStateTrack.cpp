#include "keyframes/WorldStateTrack.h"

#include "configsettings/ConfigManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "keyframes/CameraGizmo.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/KeyFrameServices.h"
#include "keyframes/WorldStateBlend.h"
#include "keyframes/detail/TrackRules.h"
#include "keyframes/detail/ViewPose.h"
#include "keyframes/detail/WorldStateCopy.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"

#include <cmath>
#include <string>

namespace
{
using B = StateSync::WorldStateBlock;
constexpr const char* kWorldStateTrackName = "worldStateTrack";

glm::mat4 HeadOf(const StateSync::WorldState& state)
{
    return state.Get<glm::mat4>(B::HeadTransform);
}

// The key frame at or before the time (strictly before when `strict`), end() for none.
template <typename Map>
typename Map::const_iterator AtOrBefore(const Map& map, int32_t t, bool strict)
{
    auto it = strict ? map.lower_bound(t) : map.upper_bound(t);
    return it == map.begin() ? map.end() : std::prev(it);
}
} // namespace

WorldStateTrack::WorldStateTrack(KeyFrameServices* core) : m_core(core) {}

void WorldStateTrack::Load(const ProjectIO::DBAccessor& store)
{
    m_db = store;
    m_keyFrames.clear();
    m_lastDrawnTime = -1;
    std::string key, bytes;
    if (m_db.FormKey(kWorldStateTrackName, key) && m_db.GetRaw(key, bytes))
    {
        auto decoded = KeyFrameStorage::DecodeWorldStateTrack(bytes.data(), bytes.size());
        if (decoded)
            m_keyFrames = std::move(decoded).Value();
        else
            VE_LOG_WARNING("The stored key-frame movie is damaged and was not loaded: %s.",
                           decoded.Reason().c_str());
    }
}

void WorldStateTrack::Save()
{
    std::string key;
    if (m_db.IsOpen() && m_db.FormKey(kWorldStateTrackName, key))
        m_db.PutRaw(key, KeyFrameStorage::EncodeWorldStateTrack(m_keyFrames));
}

StateSync::WorldState WorldStateTrack::Evaluate(int32_t time) const
{
    StateSync::WorldState out;
    const auto at = KeyFrameRules::Locate(m_keyFrames, time);
    if (at.held != m_keyFrames.end())
        at.held->second.state.Clone(out);
    else if (at.p == m_keyFrames.end())
        out.Reset();
    else
        out = BlendWorldStates(at.holdEnd, at.p->second.state, at.n->first, at.n->second.state,
                               time, at.p0->second.state, at.n3->second.state);
    return out;
}

bool WorldStateTrack::HasRotationAt(int32_t time) const
{
    return Evaluate(time).Get<int32_t>(B::RotationCount) > 0;
}

void WorldStateTrack::AddKeyFrame(int32_t time, int32_t hold, bool keepCurrentHead)
{
    KeyFrameManager* manager = m_core ? m_core->GetKeyFrameManager() : nullptr;
    StateSync::WorldState state;
    if (const StateSync::WorldState* live = m_core ? m_core->GetWorldState() : nullptr;
        live && live->GetFieldData())
        live->Clone(state);
    else
        state.Reset();
    // A head never shared is all zeros (the window has not drawn yet, as when a host sets
    // key frames before showing it): the key frame keeps the camera's view instead of one
    // from the room's origin.
    if (HeadOf(state) == glm::mat4(0.0f))
        if (const Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr)
            state.Set(B::HeadTransform,
                      KeyFrameView::HeadOfCamera(camera->GetPosition(), camera->GetForward(),
                                                 camera->GetUp()));

    if (keepCurrentHead)
        m_lastDrawnTime = -1;
    else if (const auto before = AtOrBefore(m_keyFrames, time, false); before != m_keyFrames.end())
        state.Set(B::HeadTransform, HeadOf(Evaluate(before->first)));

    if (manager && manager->GetUsePrevCamera())
    {
        if (m_keyFrames.empty())
        {
            manager->SetUsePrevCamera(false);
            manager->SetIsCapturingPreview(false);
            return;
        }
        if (const auto before = AtOrBefore(m_keyFrames, time, true); before != m_keyFrames.end())
            state.Set(B::HeadTransform, HeadOf(Evaluate(before->first)));
        manager->SetUsePrevCamera(false);
    }

    KeyFrameRules::Insert(m_keyFrames, time, hold,
                          [&](WorldStateKeyFrame& entry) { state.Clone(entry.state); });
    if (manager)
        manager->SetLastAddedCameraTransform(HeadOf(state));
    Save();
}

bool WorldStateTrack::MoveKeyFrame(int32_t from, int32_t to, int32_t hold)
{
    const bool moved = KeyFrameRules::Move(m_keyFrames, from, to, hold);
    Save();
    return moved;
}

void WorldStateTrack::DeleteAllKeyFrames()
{
    m_keyFrames.clear();
    m_lastDrawnTime = -1;
    if (m_db.IsOpen())
        m_db.Delete(kWorldStateTrackName);
}

void WorldStateTrack::DeleteKeyFrame(int32_t time)
{
    const KeyFrameSpan span = GetKeyFrameSpan(time);
    if (span.time >= 0)
        m_keyFrames.erase(span.time);
    m_lastDrawnTime = -1;
    Save();
}

int32_t WorldStateTrack::GetEndTime() const
{
    return KeyFrameRules::EndTime(m_keyFrames);
}

KeyFrameSpan WorldStateTrack::GetKeyFrameSpan(int32_t time) const
{
    return KeyFrameRules::Span(m_keyFrames, time);
}

std::map<int32_t, int32_t> WorldStateTrack::GetKeyFrames() const
{
    return KeyFrameRules::Holds(m_keyFrames);
}

WorldStateTrack::HeadPose WorldStateTrack::PoseOf(const StateSync::WorldState& state)
{
    const glm::mat4 head = HeadOf(state);
    HeadPose pose;
    pose.position = glm::vec3(head[3]);
    pose.rotation = glm::quat_cast(glm::mat3(head));
    return pose;
}

void WorldStateTrack::SetTime(int32_t time)
{
    if (m_keyFrames.empty())
        return;
    const StateSync::WorldState state = Evaluate(time);
    if (StateSync::WorldState* live = m_core ? m_core->GetWorldState() : nullptr)
    {
        KeyFrameCopy::AssignWorldState(state, *live);
        live->m_changed = true;
    }
    const HeadPose pose = PoseOf(state);
    KeyFrameManager* manager = m_core ? m_core->GetKeyFrameManager() : nullptr;
    Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (manager && camera && (manager->GetIsCapturing() || manager->GetShouldStartCapture()))
    {
        camera->SetDirection(KeyFrameView::Forward(pose.rotation));
        camera->SetPosition(pose.position);
        const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
        Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
        const glm::vec3 g = camera->GetForward();
        // A vertical view has no yaw: the room keeps its turn.
        if (world && (mode == "Stereo 360" || mode == "Stereo 180" || mode == "Mono 360") &&
            (g.x != 0.0f || g.y != 0.0f))
            world->SetRotation(std::atan2(g.y, g.x) - 1.5707964f);
    }
    if (KeyFrameProject* project = m_core ? m_core->GetCurrentProject() : nullptr)
    {
        if (OctreeDriver* octree = project->GetOctree())
            octree->SetFakeHeadPosition(pose.position);
        if (CutPlaneManager* planes = project->GetCutPlaneManager())
            planes->SetAreMenusDirty({true, true});
    }
}

void WorldStateTrack::DrawKeyFrames(int32_t time)
{
    const bool moved = time != m_lastDrawnTime;
    if (moved)
    {
        m_poseCache.clear();
        for (const auto& [k, entry] : m_keyFrames)
            m_poseCache.push_back(PoseOf(entry.state));
        if (!m_keyFrames.empty())
            m_currentPose = PoseOf(Evaluate(time));
    }
    int number = 1;
    for (const HeadPose& pose : m_poseCache)
        DrawCameraGizmo(m_core, pose.position, pose.rotation, glm::ivec3(255, 255, 255),
                        std::to_string(number++));
    KeyFrameManager* manager = m_core ? m_core->GetKeyFrameManager() : nullptr;
    if (!m_poseCache.empty() && manager)
        if (const std::shared_ptr<Qe::Texture> preview = manager->GetPreviewTexture())
            DrawPreviewThumbnail(m_core, manager->GetLastAddedCameraTransform(), preview);
    if (!m_keyFrames.empty())
        DrawCameraGizmo(m_core, m_currentPose.position, m_currentPose.rotation,
                        glm::ivec3(230, 0, 0), std::string());
    if (moved && !m_keyFrames.empty())
        SetTime(time);
    m_lastDrawnTime = time;
}
