#pragma once
#include "keyframes/ITrack.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/VRWorldTransform.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

class VoxelProject;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe
namespace ProjectIO
{
class DBAccessor;
}

// What the key frames call of the application (Core implements it): the view they pose.
class KeyFrameServices
{
public:
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;

protected:
    ~KeyFrameServices() = default;
};

// Stand-in: the camera and world-state key frames, their playback and capture. No
// tracks, nothing playing.
class KeyFrameManager
{
public:
    explicit KeyFrameManager(KeyFrameServices* core) : m_core(core) {}
    void Update() {}
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}

    bool GetAreKeyFramesActive() const { return m_active; }
    void SetAreKeyFramesActive(bool active) { m_active = active; }
    // The time pair of the track's current key frame, (-1, -1) when none.
    glm::ivec2 GetKeyFrameTime(int /*track*/) const { return glm::ivec2(-1, -1); }
    // Null: no tracks.
    std::shared_ptr<ITrack> GetKeyFrameTrack(int /*track*/) const { return nullptr; }
    bool GetIsCapturing() const { return false; }
    bool GetIsCapturingPreview() const { return false; }
    bool GetShouldStartCapture() const { return m_shouldStartCapture; }
    void SetShouldStartCapture(bool start) { m_shouldStartCapture = start; }
    bool GetPlayIntroSequence() const { return m_playIntro; }
    void SetPlayIntroSequence(bool play) { m_playIntro = play; }
    bool GetPlayKeyFrameSequence() const { return m_playSequence; }
    void SetPlayKeyFrameSequence(bool play) { m_playSequence = play; }
    void SaveStrideAndFoveation(VoxelProject* /*project*/) {}
    int64_t GetTime() const { return 0; }
    int64_t GetEndTime() const { return 0; }
    void SetTime(int64_t /*time*/, bool /*flag*/) {}
    void SetAreMenusDirty(bool /*dirty*/) {}
    void ResetUserKeyFrames() {}
    // Puts the view at its default pose: looking along +y from the default seat, the
    // world not turned.
    void ResetCameraTransformation()
    {
        if (!m_core || !m_core->GetCamera() || !m_core->GetVRWorldTransform())
            return;
        m_core->GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        m_core->GetVRWorldTransform()->SetRotation(0.0f);
        m_core->GetVRWorldTransform()->SetTranslation(glm::vec3(0.0f, -1.5f, 1.5f));
    }
    glm::mat4 GetLastAddedCameraTransform() const { return glm::mat4(1.0f); }

private:
    KeyFrameServices* m_core = nullptr;
    bool m_active = false;
    bool m_shouldStartCapture = false;
    bool m_playIntro = false;
    bool m_playSequence = false;
};
