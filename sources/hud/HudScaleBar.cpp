#include "hud/HudScaleBar.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/detail/ScaleBarLabel.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <cmath>

namespace
{
// The room length the bar stands for, in metres.
constexpr float kBarLength = 0.015f;

// The integer part of y + 0.5.
int Rounded(float y)
{
    return int(y + 0.5f);
}
} // namespace

ScaleBarLabel ComputeScaleBarLabel(float metres, bool voxels)
{
    // Single precision throughout, so that 1.5 mm is 1.5 and shows as 2 mm.
    float x = metres * kBarLength;
    ScaleBarLabel label;
    if (voxels)
    {
        label.unit = "voxels";
    }
    else if (x < 1e-6f)
    {
        x *= 1e9f;
        label.unit = "nm";
    }
    else if (x < 0.001f)
    {
        x *= 1e6f;
        label.unit = "\xCE\xBCm"; // μm
    }
    else if (x < 0.01f)
    {
        x *= 1000.0f;
        label.unit = "mm";
    }
    else if (x < 1.0f)
    {
        x *= 100.0f;
        label.unit = "cm";
    }
    // Round numbers: tens above 100, fives above 10.
    float v = x;
    if (int(x) >= 100)
    {
        v = float((Rounded(x) + 5) / 10 * 10);
    }
    else if (int(x) >= 10)
    {
        v = float(int(float(Rounded(x)) + 2.5f) / 5 * 5);
    }
    label.number = Rounded(v);
    // A bar of no length has nothing to stretch.
    label.lengthRatio = x > 0.0f ? float(label.number) / x : 0.0f;
    return label;
}

HudScaleBar::HudScaleBar(GeometryRenderer* renderer) : m_renderer(renderer) {}

void HudScaleBar::SetLength(float length, bool voxels)
{
    if (length == m_lastLength)
    {
        return;
    }
    m_lastLength = length;
    const ScaleBarLabel label = ComputeScaleBarLabel(length, voxels);
    m_lengthRatio = label.lengthRatio;
    m_labelText = label.Text();
    // The factory draws at 72 dots per inch: the label is measured at the same.
    TextEngine& text = TextEngine::Instance();
    const int32_t style = text.GetFontStyle("ScaleBar");
    const glm::ivec2 dpi = text.GetDPI();
    text.SetDPI(72, 72);
    m_labelSize = text.MeasureText(m_labelText, style);
    text.SetDPI(dpi.x, dpi.y);
    m_label = m_labels.GetLabelTexture(m_labelText, glm::vec4(255.0f), glm::vec4(0.0f), style,
                                       &m_labelSize, false);
}

void HudScaleBar::Draw(const glm::mat4& transform)
{
    if (!m_label || m_renderer == nullptr || m_lengthRatio <= 0.0f)
    {
        return;
    }
    const glm::ivec4 colour =
        m_alternateColour ? glm::ivec4(0, 0, 0, 255) : glm::ivec4(220, 220, 220, 255);
    const glm::vec3 origin(transform[3]);
    const float length = m_lengthRatio * kBarLength;
    const glm::vec3 end = origin + length * glm::vec3(transform[0]);
    m_renderer->AddVertex(origin, 0.0005f, colour);
    m_renderer->AddVertex(end, 0.0005f, colour);
    m_renderer->EmitLines();

    const glm::vec3 anchor = origin + glm::normalize(end - origin) * 0.0075f +
                             glm::normalize(length * glm::vec3(transform[1])) * 0.003f;
    m_renderer->AddVertex(anchor, 0.000175f, colour);
    m_renderer->SetBillboardTexture(m_label, m_labelSize, m_labelSize / 2);
    m_renderer->EmitBillboards();
}
