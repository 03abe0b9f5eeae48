#pragma once
#include <cmath>
#include <glm/glm.hpp>

namespace Qe::VR
{
// Runtimes track in right-handed y-up space; the engine's room is z-up. Every back end
// turns the one into the other by +90 degrees about x: (x, y, z) becomes (x, -z, y).
inline const glm::mat4& TrackingToRoom()
{
    static const glm::mat4 r(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f),
                             glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    return r;
}

inline glm::vec3 TrackingToRoom(const glm::vec3& p)
{
    return glm::vec3(TrackingToRoom() * glm::vec4(p, 1.0f));
}

// Whether every component is a finite number: runtimes may hand out NaN poses.
inline bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            if (!std::isfinite(m[c][r]))
            {
                return false;
            }
        }
    }
    return true;
}
} // namespace Qe::VR
