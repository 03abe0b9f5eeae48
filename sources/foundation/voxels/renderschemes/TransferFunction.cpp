#include "foundation/voxels/renderschemes/TransferFunction.h"

#include "qeframework/qegl/OpenGL.h"

#include <algorithm>
#include <cmath>

namespace
{
template <typename Points> Points SortedByPosition(Points points)
{
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return points;
}

// The weight of sample v between points ci - 1 and ci, stepping at most one point per
// sample; with fewer than two points the first value holds everywhere.
template <typename Points, typename Value, typename Scale>
float StepAndWeigh(const Points& points, float v, size_t& ci, Value& v0, Value& v1, Scale scale)
{
    if (points.size() < 2)
        return 0.0f;
    if (v > points[ci].first)
    {
        ci = std::min(ci + 1, points.size() - 1);
        v0 = v1;
        v1 = scale(points[ci].second);
    }
    if (!(v > points[0].first))
        return 0.0f;
    const float span = points[ci].first - points[ci - 1].first;
    // Points that share a position make a step: the later one holds from there.
    return span > 0.0f ? (v - points[ci - 1].first) / span : 1.0f;
}

uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}
} // namespace

TransferFunction::TransferFunction()
    : m_raster(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(1, k_tableSize, 1)))
{
}

TransferFunction::TransferFunction(const TransferFunctionColors& colors,
                                   const TransferFunctionOpacities& opacities)
    : m_raster(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(1, k_tableSize, 1))),
      m_colors(colors), m_opacities(opacities)
{
    UpdateRaster();
}

void TransferFunction::AddColor(const glm::vec3& color)
{
    m_colors.emplace_back(1.0f, color);
    UpdateRaster();
}

void TransferFunction::AddOpacity(float opacity, float position)
{
    m_opacities.emplace_back(position, opacity);
    UpdateRaster();
}

void TransferFunction::RemoveColor(int index)
{
    if (index >= 0 && index < int(m_colors.size()))
        m_colors.erase(m_colors.begin() + index);
    UpdateRaster();
}

void TransferFunction::RemoveOpacity(int index)
{
    if (index >= 0 && index < int(m_opacities.size()))
        m_opacities.erase(m_opacities.begin() + index);
    UpdateRaster();
}

void TransferFunction::SetColor(int index, const glm::vec3& color)
{
    if (index >= 0 && index < int(m_colors.size()))
        m_colors[size_t(index)].second = color;
    UpdateRaster();
}

void TransferFunction::SetColorPosition(int index, float position)
{
    if (index >= 0 && index < int(m_colors.size()))
        m_colors[size_t(index)].first = position;
    UpdateRaster();
}

void TransferFunction::SetOpacity(int index, float opacity)
{
    if (index >= 0 && index < int(m_opacities.size()))
        m_opacities[size_t(index)].second = opacity;
    UpdateRaster();
}

void TransferFunction::SetOpacityPosition(int index, float position)
{
    if (index >= 0 && index < int(m_opacities.size()))
        m_opacities[size_t(index)].first = position;
    UpdateRaster();
}

void TransferFunction::SetPoints(const TransferFunctionColors& colors,
                                 const TransferFunctionOpacities& opacities)
{
    if (m_locked)
        return;
    m_colors = colors;
    m_opacities = opacities;
    UpdateRaster();
}

void TransferFunction::UpdateRaster()
{
    const TransferFunctionColors colors = SortedByPosition(m_colors);
    const TransferFunctionOpacities opacities = SortedByPosition(m_opacities);
    const auto colorScale = [](const glm::vec3& c) { return c * 255.0f; };
    const auto alphaScale = [](float a) { return a * 255.0f; };

    glm::vec3 c0(255.0f), c1(255.0f);
    if (!colors.empty())
        c0 = colorScale(colors[0].second);
    if (colors.size() > 1)
        c1 = colorScale(colors[1].second);
    float a0 = 255.0f, a1 = 255.0f;
    if (!opacities.empty())
        a0 = alphaScale(opacities[0].second);
    if (opacities.size() > 1)
        a1 = alphaScale(opacities[1].second);

    size_t ci = 1, ai = 1;
    const int n = k_tableSize;
    const float step = 1.0f / float(n);
    uint8_t* data = m_raster.GetData();
    for (int i = 0; i < n; ++i)
    {
        const float v = float(i) * step;
        const float w = StepAndWeigh(colors, v, ci, c0, c1, colorScale);
        const float u = StepAndWeigh(opacities, v, ai, a0, a1, alphaScale);
        uint8_t* texel = data + size_t(n - 1 - i) * 4;
        for (int k = 0; k < 3; ++k)
            texel[k] = ToByte(c0[k] * (1.0f - w) + c1[k] * w);
        texel[3] = ToByte(a0 * (1.0f - u) + a1 * u);
    }
}

void TransferFunction::Apply()
{
    auto& gl = OpenGL::Get();
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!m_texture)
        m_texture = Qe::Texture::Create();
    m_texture->Bind(5);
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, k_tableSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  m_raster.GetData());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
}
