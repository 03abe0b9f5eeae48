#pragma once
#include <cstdint>
#include <glm/glm.hpp>

// Stand-in: one key-frame track (0 camera, 1 world state).
class ITrack
{
public:
    virtual ~ITrack() = default;
    // Camera tracks: a key frame at time (milliseconds) holding the world matrix.
    virtual void AddKeyFrame(int64_t /*timeMs*/, bool /*flag*/, const glm::mat4& /*world*/) {}
    // The world-state track: records the current world state at the time pair.
    virtual void AddKeyFrame(const glm::ivec2& /*time*/, bool /*flag*/) {}
};
