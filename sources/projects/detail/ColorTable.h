#pragma once
#include <algorithm>
#include <glm/glm.hpp>
#include <string>

namespace VoxelProjectDetail
{
// The colour of a channel colour id (0..9); black for any other id.
inline glm::vec3 ColorOfId(int id)
{
    static const glm::vec3 k_colors[10] = {
        {1.0f, 0.0f, 0.0f},    {1.0f, 0.4f, 0.0f}, {1.0f, 0.933f, 0.0f},   {0.0f, 1.0f, 0.0f},
        {0.0f, 0.6f, 1.0f},    {0.0f, 0.0f, 1.0f}, {0.67f, 0.286f, 0.67f}, {1.0f, 1.0f, 1.0f},
        {0.31f, 0.31f, 0.31f}, {0.0f, 0.0f, 0.0f}};
    return id >= 0 && id < 10 ? k_colors[id] : glm::vec3(0.0f);
}

// A preset's key as stored projects hold it: the base key without its first `preset`
// characters ("playbackHz", "laybackHz", "aybackHz" for presets 0, 1, 2).
inline std::string PresetKey(const std::string& base, int preset)
{
    return base.substr(size_t(std::clamp(preset, 0, int(base.size()))));
}
} // namespace VoxelProjectDetail
