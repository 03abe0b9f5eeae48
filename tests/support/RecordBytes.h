#pragma once
// Header-only: store records written field by field in the host's byte order, as a test
// writes what the store keeps.
#include <glm/glm.hpp>

#include <string>
#include <utility>
#include <vector>

namespace VeTest
{
template <typename T> void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// A count, then each frame number with its point's three floats.
template <typename Frame>
void PutFramePoints(std::string& out, const std::vector<std::pair<Frame, glm::vec3>>& points)
{
    Put(out, int32_t(points.size()));
    for (const auto& [frame, p] : points)
    {
        Put(out, frame);
        Put(out, p.x);
        Put(out, p.y);
        Put(out, p.z);
    }
}
} // namespace VeTest
