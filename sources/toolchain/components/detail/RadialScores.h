#pragma once
#include "toolchain/components/RadialSlot.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

namespace RadialScores
{
// The touch-pad's dead centre.
constexpr float kCenterRadius = 0.33f;

// Centre for a position near the middle or not a finite number; otherwise the slot of the greatest
// score, the later of equal scores winning (scores entered into an ordered map).
inline RadialSlot Best(const glm::vec2& position,
                       std::initializer_list<std::pair<float, RadialSlot>> scores)
{
    const float length = std::sqrt(position.x * position.x + position.y * position.y);
    if (!(length >= kCenterRadius) || !std::isfinite(length))
        return RadialCenter;
    std::map<float, RadialSlot> ordered;
    for (const auto& [score, slot] : scores)
        ordered[score] = slot;
    return ordered.rbegin()->second;
}
} // namespace RadialScores
