#pragma once
#include "common/VeApi.h"
#include "logging/Print.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>

// The key frame covering a time: its time and hold, (-1, -1) for none.
struct VE_API KeyFrameSpan
{
    int32_t time = -1;
    int32_t hold = -1;
};

// One time line of key frames (times in ms from 0, unique): track 0 of the key-frame
// manager holds camera poses, track 1 whole world states.
class VE_API ITrack
{
public:
    virtual ~ITrack() = default;
    virtual void Load(const ProjectIO::DBAccessor& store) = 0;
    // A key frame of the camera pose (camera track only).
    virtual void AddKeyFrame(int32_t /*time*/, int32_t /*hold*/, const glm::mat4& /*camera*/)
    {
        VE_LOG_ERROR("Attempt to use not implemented keyframe addition.");
    }
    // A key frame of the live world state (world-state track only).
    virtual void AddKeyFrame(int32_t /*time*/, int32_t /*hold*/, bool /*keepCurrentHead*/)
    {
        VE_LOG_ERROR("Attempt to use not implemented keyframe addition.");
    }
    // True when the key frame covering `from` moved to `to` with the new hold.
    virtual bool MoveKeyFrame(int32_t from, int32_t to, int32_t hold) = 0;
    virtual void DeleteAllKeyFrames() = 0;
    virtual void DeleteKeyFrame(int32_t time) = 0;
    virtual void DrawKeyFrames(int32_t time) = 0;
    // Applies the track's value at the time to the scene.
    virtual void SetTime(int32_t time) = 0;
    // Time plus hold of the last key frame; 0 for an empty track.
    virtual int32_t GetEndTime() const = 0;
    virtual KeyFrameSpan GetKeyFrameSpan(int32_t time) const = 0;
    // Time to hold of every key frame.
    virtual std::map<int32_t, int32_t> GetKeyFrames() const = 0;

protected:
    ITrack() = default;
    ProjectIO::DBAccessor m_db;
};
