#pragma once
#include "capture/CaptureServices.h"
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "keyframes/CameraTrack.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameServices.h"
#include "keyframes/WorldStateTrack.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <utility>

class InteractiveSphere;
namespace Qe
{
class Texture;
}

// The key-frame time line: the current time (ms), the length the time-line widgets show,
// the two tracks (0: the camera track of the introduction tour, 1: the world-state track
// of the user's movie, which belongs to the open project), playback, and the flags with
// which the host, the key-frame tools, the capture and the video recorders coordinate.
// Update runs once per frame; nothing happens unless key frames are active.
//
// A movie capture raises the projects' quality and restores it afterwards (SetIsCapturing).
// A requested preview renders the next frame at 640 x 360 and uploads it, framed, into the
// preview texture the key-frame tool shows (GetPreviewTexture). The rotation handle, a
// grabbable sphere with an arrow, shows the live turn of the project between key frames;
// releasing it re-records the current key frame with its point and axis.
//
// Thread that owns the window; no lock.
class VE_API KeyFrameManager final
#ifndef SWIG
    : public CaptureKeyFrames
#endif
{
public:
    explicit KeyFrameManager(KeyFrameServices* core);
    KeyFrameManager(const KeyFrameManager&) = delete;
    KeyFrameManager& operator=(const KeyFrameManager&) = delete;

    int32_t GetTime() const { return m_time; }
    int32_t GetLastTime() const { return m_lastTime; }
    int32_t GetTotalTime() const { return m_totalTime; }
    // Ignored for a negative time. With apply, the playing track (0 while the intro plays,
    // else 1) is applied at the time; then the volume's frame of the time is loaded.
    void SetTime(int32_t time, bool apply) override;
    // The larger of 0, track 1's end and, while the intro plays, track 0's end.
    int32_t GetEndTime() const;
    // Null outside 0 and 1.
    std::shared_ptr<ITrack> GetKeyFrameTrack(int index) const;
    // The key frame of that track at the current time, (-1, -1) for none.
    KeyFrameSpan GetKeyFrameTime(int index) const;
    // To the next (forward, wrapping to the first) or previous (wrapping to the last) key
    // frame of the track, applied.
    void JumpTimeToKeyFrame(int index, bool forward);
    // Moves the key frame under the cursor to the new time and every later key frame by
    // the same offset.
    void SetTimeAndMoveKeyFrame(int index, int32_t newTime);
    void DeleteCurrentKeyFrame(int index);
    // The movie's key frames and the bound project's region; back to time 0.
    void DeleteAllKeyFrames();
    // The movie emptied without touching the project (a project closes).
    void ResetUserKeyFrames();
    // The open project's store: its movie is loaded into track 1.
    void InjectDB(const ProjectIO::DBAccessor& store);
    // One frame of dt seconds.
    void Update(float dt);

    bool GetAreKeyFramesActive() const { return m_keyFramesActive; }
    void SetAreKeyFramesActive(bool active) { m_keyFramesActive = active; }
    bool GetPlayIntroSequence() const { return m_playIntroSequence; }
    // Clearing it also sets the time to 0.
    void SetPlayIntroSequence(bool play);
    bool GetPlayKeyFrameSequence() const { return m_playKeyFrameSequence; }
    // Setting it also activates key frames; clearing it truncates the time to 100 ms.
    void SetPlayKeyFrameSequence(bool play);
    bool GetShouldStartCapture() const override { return m_shouldStartCapture; }
    void SetShouldStartCapture(bool start) override { m_shouldStartCapture = start; }
    bool GetIsCapturing() const override { return m_isCapturing; }
    // A movie capture starts (with "useHighDataQuality": the projects stream at full
    // resolution, their "Performance" slider at its minimum and foveation off) or ends
    // (time cut to whole 100 ms, what was saved restored).
    void SetIsCapturing(bool capturing) override;
    bool GetIsCapturingPreview() const override { return m_isCapturingPreview; }
    void SetIsCapturingPreview(bool capturing) override { m_isCapturingPreview = capturing; }
    bool GetUsePrevCamera() const { return m_usePrevCamera; }
    void SetUsePrevCamera(bool use) { m_usePrevCamera = use; }
    // (left, right): the time-line menus must be refreshed.
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(bool left, bool right) override;
    glm::mat4 GetLastAddedCameraTransform() const { return m_lastAddedCameraTransform; }
    void SetLastAddedCameraTransform(const glm::mat4& m) { m_lastAddedCameraTransform = m; }
    // Puts the viewer back in front of the project.
    void ResetCameraTransformation();

    // Shows the handle and lets it be grabbed, or hides it.
    void SetShowRotationHandle(bool show);
    // The handle's arrow in the bound project's coordinates, normalised; (0, 0, 0) without
    // a project.
    glm::vec3 GetRotationDirection() const;
    const std::shared_ptr<InteractiveSphere>& GetRotationHandle() const { return m_rotationHandle; }
    // The last preview picture, null until one arrived (and after the movie was emptied).
    std::shared_ptr<Qe::Texture> GetPreviewTexture() const
    {
        return m_previewReady ? m_previewTexture : nullptr;
    }
    // The preview's size and the width of its frame.
    static constexpr int kPreviewWidth = 640;
    static constexpr int kPreviewHeight = 360;
    static constexpr int kPreviewFrame = 12;
    // The project's "Performance" value and foveation are kept in its slot (attached or
    // not) and the slider goes to its minimum; recovering restores only what was saved
    // and empties the slot (-1), so that a capture that saved nothing changes nothing.
    void SaveStrideAndFoveation(KeyFrameProject* project);
    void RecoverStrideAndFoveation(KeyFrameProject* project);
    // The slot's saved "Performance" value, -1 for none.
    float GetSavedPerformance(bool attached) const { return m_savedPerformance[attached ? 1 : 0]; }

private:
    void OnPreviewFrame(const Raster& picture);
    void UploadPreview(const Raster& picture);
    void UpdateTotalTime();
    void UpdateRotationHandle();
    void DrawRotationHandle(const glm::vec3& position, const glm::vec3& arrow, bool held);
    void LoadFrameForTime();
    void DrawKeyFrames();
    ITrack& PlayingTrack() const;

    KeyFrameServices* m_core = nullptr;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<CameraTrack> m_cameraTrack;
    std::shared_ptr<WorldStateTrack> m_worldStateTrack;
    bool m_playIntroSequence = false;
    bool m_playKeyFrameSequence = false;
    bool m_shouldStartCapture = false;
    bool m_isCapturing = false;
    bool m_isCapturingPreview = false;
    bool m_previewReady = false;
    bool m_usePrevCamera = false;
    bool m_keyFramesActive = false;
    int32_t m_time = 0;
    int32_t m_lastTime = 0;
    int32_t m_totalTime = 10000;
    float m_carry = 0.0f;
    glm::mat4 m_lastAddedCameraTransform{1.0f};
    std::pair<bool, bool> m_menusDirty{false, false};
    float m_savedPerformance[2] = {-1.0f, -1.0f};
    bool m_savedFoveation[2] = {false, false};
    bool m_foveationSaved[2] = {false, false};
    std::shared_ptr<Qe::Texture> m_previewTexture;
    std::shared_ptr<InteractiveSphere> m_rotationHandle;
    std::shared_ptr<Qe::Texture> m_labelTexture;
    glm::ivec2 m_labelSize{0};
    bool m_handleHeld = false;
    bool m_showRotationHandle = false;
    // The preview's tasks and callbacks do nothing once the manager is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
