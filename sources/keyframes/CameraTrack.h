#pragma once
#include "common/VeApi.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameInterpolation.h"
#include "keyframes/TrackStorage.h"

#include <map>

class KeyFrameServices;

// Track 0 of the key-frame manager: camera poses, the introduction tour through the room.
// A key frame holds its pose for its hold, then glides along the centripetal spline to the
// next one, unless the next lies 100 ms or less after the hold's end (a cut). Stored, once
// loaded, under "cameraValueTrack" after every change.
class VE_API CameraTrack : public ITrack
{
public:
    explicit CameraTrack(KeyFrameServices* core);

    void Load(const ProjectIO::DBAccessor& store) override;
    using ITrack::AddKeyFrame;
    // The pose of camera (translation and rotation; scale 1).
    void AddKeyFrame(int32_t time, int32_t hold, const glm::mat4& camera) override;
    bool MoveKeyFrame(int32_t from, int32_t to, int32_t hold) override;
    void DeleteAllKeyFrames() override;
    void DeleteKeyFrame(int32_t time) override;
    // A gizmo per key frame, numbered from 1, and the pose at the time in red.
    void DrawKeyFrames(int32_t time) override;
    // Turns the view to the pose at the time and moves the room (or, with the screen saver
    // on, the camera) to it.
    void SetTime(int32_t time) override;
    int32_t GetEndTime() const override;
    KeyFrameSpan GetKeyFrameSpan(int32_t time) const override;
    std::map<int32_t, int32_t> GetKeyFrames() const override;

    // The pose at the time; the identity for an empty track.
    CameraKeyFrame Evaluate(int32_t time) const;

private:
    void Save();

    KeyFrameServices* m_core = nullptr;
    bool m_saving = false;
    std::map<int32_t, CameraTrackKeyFrame> m_keyFrames;
};
