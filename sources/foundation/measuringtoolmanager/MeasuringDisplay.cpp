#include "foundation/measuringtoolmanager/MeasuringToolManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "sharedconstants/LabelPalette.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float kPointSize = 0.004f;
constexpr float kLineWidth = 0.001f;
// The room size of a label texel; the labels are drawn in the project's space, so the
// project's scale is taken out (as the label tool does), or a project of a few hundred voxels
// at its normal size would show its labels a millimetre wide.
constexpr float kLabelTexelInRoom = 0.0012f;
constexpr float kHoverSize = 0.006f;
constexpr float kPickRadius = 0.01f;
// A dashed line is never cut into more dashes than this, whatever its dash length.
constexpr float kMostDashes = 4096.0f;
const glm::ivec4 kHoverColour(255, 60, 0, 255);
const glm::ivec4 kLeaderColour(25, 25, 25, 255);
const glm::ivec4 kWhite(255, 255, 255, 255);
const glm::vec4 kTextColour(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kBackgroundColour(0.0f, 0.0f, 0.0f, 255.0f);
const glm::ivec2 kAngleLabelSize(49, 15);
const glm::ivec2 kDistanceLabelSize(75, 15);

float LabelVertexSize(const MeasuringServices& services)
{
    const float scale = services.GetScaleFactor();
    return scale > 0.0f && std::isfinite(scale) ? kLabelTexelInRoom / scale : kLabelTexelInRoom;
}

Qe::TexturePtr LabelTexture(LabelTextureFactory* factory, const std::string& text, int32_t style,
                            const glm::ivec2& size)
{
    return factory
               ? factory->GetLabelTexture(text, kTextColour, kBackgroundColour, style, &size, false)
               : Qe::TexturePtr();
}
} // namespace

void MeasuringToolManager::DrawDashedLine(GeometryRenderer* renderer, glm::vec3 from, glm::vec3 to,
                                          float dashLength, float width, glm::ivec4 colour)
{
    const float length = glm::distance(from, to);
    // A line of no length has no direction and shows nothing.
    if (!renderer || !(length > 0.0f) || !std::isfinite(length))
        return;
    // A dash length that is not a positive number (a degenerate placement) would never
    // reach the end: the line is then one dash.
    float dash = dashLength;
    if (!(dash > 0.0f) || !std::isfinite(dash))
        dash = length;
    dash = std::max(dash, length / kMostDashes);
    const glm::vec3 direction = (to - from) / length;
    const glm::ivec4 half = colour / 2;
    float t = 0.0f;
    for (int n = 0; t < length; ++n)
    {
        const glm::ivec4& c = n % 2 == 1 ? colour : half;
        renderer->AddVertex(from + direction * t, width, c);
        t = std::min(t + dash, length);
        renderer->AddVertex(t == length ? to : from + direction * t, width, c);
        renderer->EmitLines();
    }
}

void MeasuringToolManager::Update(GeometryRenderer* renderer, LabelTextureFactory* factory)
{
    if (!m_services)
        return;

    // A session or a narration drives the measurements: the shared lists replace ours.
    const StateSync::WorldState* world = m_services->GetWorldState();
    if (m_followWorldState && world && world->m_changed)
    {
        StateSync::AngleMeasurements angles;
        StateSync::LengthMeasurements lengths;
        const bool anglesRead = StateSync::WorldStateFields::GetAngleMeasurementsField(
            world->m_sections, StateSync::AngleMeasurementsSection, angles);
        const bool lengthsRead = StateSync::WorldStateFields::GetLengthMeasurementsField(
            world->m_sections, StateSync::LengthMeasurementsSection, lengths);
        ClearHovers();
        if (anglesRead)
            m_angleMeasurements = std::move(angles);
        RemoveLabels(Kind::Angle);
        if (lengthsRead)
            m_distanceMeasurements = std::move(lengths);
        RemoveLabels(Kind::Distance);
    }

    // When it ends, the project's own measurements and labels come back.
    const int narration = m_services->GetNarrationState();
    const bool narrating = narration == 2 || narration == 3;
    const bool connected = m_services->GetMultiplayerState() == 2;
    if ((m_wasConnected && !connected) || (m_wasPlayingNarration && !narrating))
        InjectDB(m_db);
    m_wasConnected = connected;
    m_wasPlayingNarration = narrating;

    if (ConfigManager::GetBoolVariable("scaleBar") && m_services->IsCurrentProject() && !connected)
        DrawScaleBar(renderer);
    if (!m_measurementsVisible || !renderer)
        return;

    DrawHoverMarkers(renderer);
    const glm::vec3 offset = DefaultLabelOffset();
    const float dash = 2.0f * glm::length(offset);
    const int32_t style = TextEngine::Instance().GetFontStyle("ScaleBar");
    const glm::mat4 m = GetProjectTransform();
    const bool changed = m != m_lastProjectTransform;
    DrawAngles(renderer, factory, style, offset, dash, changed, m);
    DrawDistances(renderer, factory, style, offset, dash, changed, m);

    if (m_services->IsCurrentProject() && changed && m_lastProjectTransform != glm::mat4(1.0f))
        m_scaleBar->SetFromMatrix(m * m_scaleBar->GetSecondModelMatrix());
    m_lastProjectTransform = m;
}

void MeasuringToolManager::DrawHoverMarkers(GeometryRenderer* renderer) const
{
    if (!m_hoverActive)
        return;
    for (const MeasurementHover& record : m_hover)
    {
        glm::vec3 position(0.0f);
        if (record.kind == 1 && record.measurement >= 0 &&
            size_t(record.measurement) < m_distanceMeasurements.size())
        {
            const auto& anchors = m_distanceMeasurements[size_t(record.measurement)];
            if (record.anchor < 0 || size_t(record.anchor) >= anchors.size())
                continue;
            position = anchors[size_t(record.anchor)].position;
        }
        else if (record.kind == 2 && record.measurement >= 0 &&
                 size_t(record.measurement) < m_angleMeasurements.size())
        {
            const AngleAnchor& angle = m_angleMeasurements[size_t(record.measurement)];
            if (record.point == 1)
                position = angle.position;
            else if (record.point == 2)
                position = angle.ref1;
            else if (record.point == 3)
                position = angle.ref2;
        }
        if (position == glm::vec3(0.0f))
            continue;
        renderer->AddVertex(position, kHoverSize, kHoverColour);
        renderer->EmitPoints();
    }
}

void MeasuringToolManager::DrawAngles(GeometryRenderer* renderer, LabelTextureFactory* factory,
                                      int32_t style, const glm::vec3& offset, float dash,
                                      bool changed, const glm::mat4& m)
{
    const float labelSize = LabelVertexSize(*m_services);
    for (size_t k = 0; k < m_angleMeasurements.size(); ++k)
    {
        const AngleAnchor& angle = m_angleMeasurements[k];
        const glm::ivec4 colour = GetLabelColorIntRGBA(int(k));
        renderer->AddVertex(angle.position, kPointSize, colour);
        renderer->AddVertex(angle.ref1, kPointSize, colour);
        renderer->AddVertex(angle.ref2, kPointSize, colour);
        renderer->EmitPoints();
        DrawDashedLine(renderer, angle.ref1, angle.position, dash, kLineWidth, colour);
        DrawDashedLine(renderer, angle.ref2, angle.position, dash, kLineWidth, colour);

        char text[64];
        std::snprintf(text, sizeof text, "%.2f\xC2\xB0", double(angle.angle));
        const Qe::TexturePtr texture = LabelTexture(factory, text, style, kAngleLabelSize);
        if (k < m_angleLabels.size())
        {
            InteractivePointDualTransformation& label = *m_angleLabels[k];
            if (changed)
                label.SetTransform(glm::vec3(m * glm::vec4(label.m_secondPosition, 1.0f)),
                                   glm::mat4(1.0f));
            DrawDashedLine(renderer, angle.position, label.m_secondPosition, dash, kLineWidth,
                           kLeaderColour);
            renderer->AddVertex(label.m_secondPosition, labelSize, kWhite);
        }
        else
        {
            renderer->AddVertex(angle.position + offset, labelSize, kWhite);
        }
        renderer->SetBillboardTexture(texture, kAngleLabelSize, kAngleLabelSize / 2);
        renderer->EmitBillboards();
    }
}

void MeasuringToolManager::DrawDistances(GeometryRenderer* renderer, LabelTextureFactory* factory,
                                         int32_t style, const glm::vec3& offset, float dash,
                                         bool changed, const glm::mat4& m)
{
    std::string unit = m_services->GetVoxelUnit();
    if (unit.empty())
        unit = "voxels";
    const float labelSize = LabelVertexSize(*m_services);
    for (size_t k = 0; k < m_distanceMeasurements.size(); ++k)
    {
        const std::vector<Anchor>& anchors = m_distanceMeasurements[k];
        if (anchors.empty())
            continue;
        const glm::ivec4 colour = GetLabelColorIntRGBA(int(k));
        renderer->AddVertex(anchors.front().position, kPointSize, colour);
        renderer->EmitPoints();
        glm::vec3 previous = anchors.front().position;
        for (const Anchor& anchor : anchors)
        {
            renderer->AddVertex(anchor.position, kPointSize, colour);
            renderer->EmitPoints();
            DrawDashedLine(renderer, previous, anchor.position, dash, kLineWidth, colour);
            previous = anchor.position;
        }

        char text[96];
        std::snprintf(text, sizeof text, "%.2f %s", double(anchors.back().cumulativeLength),
                      unit.c_str());
        const Qe::TexturePtr texture = LabelTexture(factory, text, style, kDistanceLabelSize);
        if (k < m_distanceLabels.size())
        {
            InteractivePointDualTransformation& label = *m_distanceLabels[k];
            if (changed)
                label.SetTransform(glm::vec3(m * glm::vec4(label.m_secondPosition, 1.0f)),
                                   glm::mat4(1.0f));
            DrawDashedLine(renderer, anchors.back().position, label.m_secondPosition, dash,
                           kLineWidth, kLeaderColour);
            renderer->AddVertex(label.m_secondPosition, labelSize, kWhite);
        }
        else
        {
            renderer->AddVertex(anchors.back().position + offset, labelSize, kWhite);
        }
        renderer->SetBillboardTexture(texture, kDistanceLabelSize, kDistanceLabelSize / 2);
        renderer->EmitBillboards();
    }
}

// ---- Picking ----

const MeasurementHover* MeasuringToolManager::FindHover(glm::vec3 worldPoint, bool hand)
{
    const glm::mat4 m = GetProjectTransform();
    // Squared distances against the squared radius: the order of the candidates is that
    // of their distances, and only a strictly nearer one replaces the choice.
    float best = kPickRadius * kPickRadius;
    MeasurementHover record;
    const auto consider = [&](const glm::vec3& position, const MeasurementHover& candidate)
    {
        const glm::vec3 d = worldPoint - glm::vec3(m * glm::vec4(position, 1.0f));
        const float squared = glm::dot(d, d);
        if (squared < best)
        {
            best = squared;
            record = candidate;
        }
    };
    for (size_t i = 0; i < m_distanceMeasurements.size(); ++i)
        for (size_t j = 0; j < m_distanceMeasurements[i].size(); ++j)
            consider(m_distanceMeasurements[i][j].position, {1, 0, int32_t(i), int32_t(j)});
    for (size_t n = 0; n < m_angleMeasurements.size(); ++n)
    {
        const AngleAnchor& angle = m_angleMeasurements[n];
        consider(angle.position, {2, 1, int32_t(n), -1});
        consider(angle.ref1, {2, 2, int32_t(n), -1});
        consider(angle.ref2, {2, 3, int32_t(n), -1});
    }
    MeasurementHover& stored = m_hover[hand ? 1 : 0];
    stored = record;
    m_hoverActive = false;
    for (const MeasurementHover& r : m_hover)
        m_hoverActive = m_hoverActive || r.kind != 0 || r.point != 0;
    return &stored;
}

void MeasuringToolManager::ClearHover(bool hand)
{
    m_hover[hand ? 1 : 0] = MeasurementHover();
    m_hoverActive = false;
    for (const MeasurementHover& r : m_hover)
        m_hoverActive = m_hoverActive || r.kind != 0 || r.point != 0;
}
