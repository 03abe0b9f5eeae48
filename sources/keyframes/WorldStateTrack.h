#pragma once
#include "common/VeApi.h"
#include "keyframes/ITrack.h"
#include "keyframes/TrackStorage.h"
#include "statesync/WorldState.h"

#include <map>
#include <vector>

class KeyFrameServices;

// Track 1 of the key-frame manager: the user's key-frame movie, each key frame an
// independent copy of the whole shared world state. Between two key frames the states are
// blended; applying the track copies the state at a time into the live world state, from
// which the scene follows as from any shared change. Stored, when the project's store is
// open, under "worldStateTrack" after every change. A stored key frame never changes with
// later live edits.
class VE_API WorldStateTrack : public ITrack
{
public:
    explicit WorldStateTrack(KeyFrameServices* core);

    void Load(const ProjectIO::DBAccessor& store) override;
    using ITrack::AddKeyFrame;
    // Records the live world state at the time. Unless keepCurrentHead is set, the viewer
    // keeps the head of the key frame at or before the time.
    void AddKeyFrame(int32_t time, int32_t hold, bool keepCurrentHead) override;
    bool MoveKeyFrame(int32_t from, int32_t to, int32_t hold) override;
    void DeleteAllKeyFrames() override;
    void DeleteKeyFrame(int32_t time) override;
    // The viewer's pose of every key frame as a numbered gizmo and the current one in red;
    // a new time applies the movie state (scrubbing).
    void DrawKeyFrames(int32_t time) override;
    // Copies the state at the time into the live world state; nothing on an empty track.
    void SetTime(int32_t time) override;
    int32_t GetEndTime() const override;
    KeyFrameSpan GetKeyFrameSpan(int32_t time) const override;
    std::map<int32_t, int32_t> GetKeyFrames() const override;

    // An independent world state: the key frame's, a blend, or a default one for an empty
    // track.
    StateSync::WorldState Evaluate(int32_t time) const;
    // The state at the time turns the project.
    bool HasRotationAt(int32_t time) const;

private:
    struct HeadPose
    {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    void Save();
    static HeadPose PoseOf(const StateSync::WorldState& state);

    KeyFrameServices* m_core = nullptr;
    std::map<int32_t, WorldStateKeyFrame> m_keyFrames;
    std::vector<HeadPose> m_poseCache;
    HeadPose m_currentPose;
    int32_t m_lastDrawnTime = -1;
};
