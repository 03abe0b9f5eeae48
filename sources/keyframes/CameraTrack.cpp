#include "keyframes/CameraTrack.h"

#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "keyframes/CameraGizmo.h"
#include "keyframes/KeyFrameServices.h"
#include "keyframes/detail/TrackRules.h"
#include "keyframes/detail/ViewPose.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"

#include <string>

namespace
{
constexpr const char* kCameraTrackName = "cameraValueTrack";
} // namespace

CameraTrack::CameraTrack(KeyFrameServices* core) : m_core(core) {}

void CameraTrack::Load(const ProjectIO::DBAccessor& store)
{
    m_db = store;
    m_db.Delete("cameraTrack");
    m_keyFrames.clear();
    std::string key, bytes;
    if (m_db.FormKey(kCameraTrackName, key) && m_db.GetRaw(key, bytes))
    {
        auto decoded = KeyFrameStorage::DecodeCameraTrack(bytes.data(), bytes.size());
        if (decoded)
            m_keyFrames = std::move(decoded).Value();
        else
            VE_LOG_WARNING("The stored camera track is damaged and was not loaded: %s.",
                           decoded.Reason().c_str());
    }
    m_saving = true;
}

void CameraTrack::Save()
{
    if (!m_saving)
        return;
    std::string key;
    if (m_db.FormKey(kCameraTrackName, key))
        m_db.PutRaw(key, KeyFrameStorage::EncodeCameraTrack(m_keyFrames));
}

void CameraTrack::AddKeyFrame(int32_t time, int32_t hold, const glm::mat4& camera)
{
    CameraKeyFrame value;
    value.primary.position = glm::vec3(camera[3]);
    value.primary.rotation = glm::quat_cast(camera);
    KeyFrameRules::Insert(m_keyFrames, time, hold,
                          [&](CameraTrackKeyFrame& entry) { entry.value = value; });
    Save();
}

bool CameraTrack::MoveKeyFrame(int32_t from, int32_t to, int32_t hold)
{
    const bool moved = KeyFrameRules::Move(m_keyFrames, from, to, hold);
    Save();
    return moved;
}

void CameraTrack::DeleteAllKeyFrames()
{
    m_keyFrames.clear();
    if (m_saving)
        m_db.Delete(kCameraTrackName);
}

void CameraTrack::DeleteKeyFrame(int32_t time)
{
    const KeyFrameSpan span = GetKeyFrameSpan(time);
    if (span.time >= 0)
        m_keyFrames.erase(span.time);
    Save();
}

int32_t CameraTrack::GetEndTime() const
{
    return KeyFrameRules::EndTime(m_keyFrames);
}

KeyFrameSpan CameraTrack::GetKeyFrameSpan(int32_t time) const
{
    return KeyFrameRules::Span(m_keyFrames, time);
}

std::map<int32_t, int32_t> CameraTrack::GetKeyFrames() const
{
    return KeyFrameRules::Holds(m_keyFrames);
}

CameraKeyFrame CameraTrack::Evaluate(int32_t time) const
{
    const auto at = KeyFrameRules::Locate(m_keyFrames, time);
    if (at.held != m_keyFrames.end())
        return at.held->second.value;
    if (at.p == m_keyFrames.end())
        return CameraKeyFrame{};
    return InterpolateCameraKeyFrames(at.holdEnd, at.p->second.value, at.n->first,
                                      at.n->second.value, time, at.p0->second.value,
                                      at.n3->second.value);
}

void CameraTrack::SetTime(int32_t time)
{
    const CameraKeyFrame value = Evaluate(time);
    const glm::quat& q = value.primary.rotation;
    const glm::vec3& p = value.primary.position;
    VRModeServices* selector = m_core ? m_core->GetVRSelector() : nullptr;
    const bool saverOn = m_core && m_core->GetIsScreenSaverOn();
    Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    Qe::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    if ((!selector || !selector->ShouldUseVirtualDisplay() || saverOn) && camera && world)
    {
        const glm::vec3 f = KeyFrameView::Forward(q);
        camera->SetDirection(f);
        world->SetRotation(KeyFrameView::Yaw(f, world->GetRotation()));
        if (saverOn)
            camera->SetPosition(p);
        else
            world->SetTranslation(p);
    }
    if (KeyFrameProject* project = m_core ? m_core->GetProject() : nullptr)
        if (OctreeDriver* octree = project->GetOctree())
            octree->SetFakeHeadPosition(p);
}

void CameraTrack::DrawKeyFrames(int32_t time)
{
    int number = 1;
    for (const auto& [k, entry] : m_keyFrames)
    {
        const CameraKeyFrame value = Evaluate(k);
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        DrawCameraGizmo(m_core, value.primary.position, value.primary.rotation,
                        glm::ivec3(255, 255, 255), " " + std::to_string(number++) + " ");
#pragma GCC diagnostic pop
    }
    if (m_keyFrames.empty())
        return;
    const CameraKeyFrame current = Evaluate(time);
    DrawCameraGizmo(m_core, current.primary.position, current.primary.rotation,
                    glm::ivec3(200, 0, 0), std::string());
}
