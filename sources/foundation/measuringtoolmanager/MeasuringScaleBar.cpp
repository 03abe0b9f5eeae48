#include "foundation/measuringtoolmanager/MeasuringToolManager.h"

#include "foundation/measuringtoolmanager/MeasuringServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "sharedconstants/LengthUnits.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
struct DisplayUnit
{
    double factor;
    const char* text;
};

DisplayUnit ChooseDisplayUnit(bool voxels, double metres)
{
    if (voxels)
        return {1.0, "voxels"};
    if (metres < 1e-6)
        return {1e9, "nm"};
    if (metres < 0.001)
        return {1e6, "\xCE\xBCm"};
    if (metres < 0.01)
        return {1000.0, "mm"};
    if (metres < 1.0)
        return {100.0, "cm"};
    return {1.0, "m"};
}

// Above 100 a multiple of 10, from 10 a multiple of 5, below that the nearest whole
// number; never below 1, so the bar keeps a length (and a rotation) to come back from.
long long SnapLength(double x)
{
    long long n = (long long)x;
    if (n / 100 != 0)
        x = double(((long long)(x + 0.5) + 5) / 10 * 10);
    else if (n / 10 != 0)
        x = double(((long long)(x + 0.5) + 2) / 5 * 5);
    return std::max(1LL, (long long)(x + 0.5));
}
} // namespace

void MeasuringToolManager::ResetScaleBar()
{
    m_scaleBar->SetTransformCallback([this] { UpdateScaleBar(); });
    m_scaleBar->SetSize(glm::vec3(1.0f));
    glm::vec3 min(0.0f), max(0.0f);
    if (m_services)
        m_services->GetBoundingBox(min, max);
    const glm::vec3 corner = glm::vec3(GetProjectTransform() * glm::vec4(min, 1.0f));
    m_scaleBar->SetFromMatrix(glm::translate(glm::mat4(1.0f), corner) *
                              glm::scale(glm::mat4(1.0f), glm::vec3(0.1f)));
}

void MeasuringToolManager::UpdateScaleBar()
{
    if (!m_services || !m_services->HasCurrentProject())
        return;
    const std::string voxelUnit = m_services->GetVoxelUnit();
    // Other texts count as metres.
    const double u = MetresPerLengthUnit(voxelUnit).value_or(1.0);
    const double p = m_services->GetScaleFactor();
    const double s = m_scaleBar->GetScale();
    if (!(p > 0.0) || !std::isfinite(p) || !(s > 0.0) || !std::isfinite(s))
        return;
    const double e = u / p * s;
    const DisplayUnit unit = ChooseDisplayUnit(voxelUnit.empty(), e);
    const long long n = SnapLength(e * unit.factor);
    m_scaleBarText = std::to_string(n) + " " + unit.text;

    TextEngine& text = TextEngine::Instance();
    text.SetDPI(96, 96);
    const int32_t style = text.GetFontStyle("Large");
    LabelTextureFactory* factory = m_services->GetLabelTextureFactory();
    if (factory && text.IsInitialized())
    {
        m_scaleBarLabelSize = text.MeasureText(m_scaleBarText, style);
        m_scaleBarLabelTexture = factory->GetLabelTexture(
            m_scaleBarText, glm::vec4(255.0f), glm::vec4(0.0f), style, &m_scaleBarLabelSize, false);
    }

    const float scale = float(p * double(n) / (unit.factor * u));
    m_scaleBar->SetScale(scale);
    m_scaleBar->m_secondScale = float(scale / p);
    const glm::mat4 inverse = m_services->GetInverseTransform();
    m_scaleBar->m_secondPosition = glm::vec3(inverse * glm::vec4(m_scaleBar->GetPosition(), 1.0f));
    const glm::mat4 r = inverse * m_scaleBar->m_rotation;
    const float k = (glm::length(glm::vec3(r[0])) + glm::length(glm::vec3(r[1])) +
                     glm::length(glm::vec3(r[2]))) /
                    3.0f;
    for (int c = 0; c < 3; ++c)
        m_scaleBar->m_secondRotation[c] = r[c] / k;
    m_scaleBar->m_secondRotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    m_scaleBar->CheckSecondRotation();
}

void MeasuringToolManager::DrawScaleBar(GeometryRenderer* renderer)
{
    if (!renderer || !m_scaleBarLabelTexture)
        return;
    const glm::mat4 g = m_scaleBar->GetSecondModelMatrix();
    const glm::vec3 o(g * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const glm::vec3 x(g * glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    const glm::vec3 y(g * glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    const glm::vec3 z(g * glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    const std::pair<glm::vec3, glm::ivec4> axes[] = {
        {x, {50, 255, 255, 255}}, {y, {255, 50, 255, 255}}, {z, {255, 255, 50, 255}}};
    for (const auto& [end, colour] : axes)
    {
        renderer->AddVertex(o, 0.002f, colour);
        renderer->AddVertex(end, 0.002f, colour);
        renderer->EmitSWCSpheresWithCylinders();
    }
    const float second = m_scaleBar->m_secondScale;
    const glm::vec3 anchor =
        o + glm::normalize(x - o) * 0.5f * second - glm::normalize(y - o) * 0.15f * second;
    renderer->AddVertex(anchor, m_scaleBar->GetScale() * 0.003f, glm::ivec4(255));
    renderer->SetBillboardTexture(m_scaleBarLabelTexture, m_scaleBarLabelSize,
                                  m_scaleBarLabelSize / 2);
    renderer->EmitBillboards();
}
