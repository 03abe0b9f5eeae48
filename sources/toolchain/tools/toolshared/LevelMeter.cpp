#include "toolchain/tools/toolshared/LevelMeter.h"

#include "geometryrenderer/GeometryRenderer.h"

#include <algorithm>

namespace
{
// The middle bars answer most: they follow the loudness of speech best.
constexpr float k_weights[LevelMeter::kBars] = {0.000005f, 0.00003f, 0.00005f, 0.00004f, 0.00001f};
} // namespace

float LevelMeter::BarLength(int level, int bar)
{
    if (bar < 0 || bar >= kBars)
        return 0.0f;
    const float l = float(std::max(level, 1));
    return std::min(l * k_weights[bar] + 0.001f, kMaximum);
}

void LevelMeter::Draw(GeometryRenderer& renderer, const glm::vec3& tip, const glm::mat4& axes,
                      int level, const glm::ivec4& baseColour, const glm::ivec4& endColour)
{
    const glm::vec3 x(axes[0]);
    const glm::vec3 z(axes[2]);
    for (int i = 0; i < kBars; ++i)
    {
        const glm::vec3 base = tip + float(i - 2) * kSpacing * x;
        renderer.AddVertex(base, kVertexSize, baseColour);
        renderer.AddVertex(base - BarLength(level, i) * z, kVertexSize, endColour);
        renderer.EmitLines();
    }
}
