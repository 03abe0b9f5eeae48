#include "foundation/oniontrackingmanager/OnionTrackingManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingServices.h"
#include "foundation/oniontrackingmanager/detail/OnionStore.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <cstring>

using namespace OnionDetail;

namespace
{
const glm::ivec2 kNumberSize(50, 35);
const glm::ivec2 kNumberAnchor(25, 17);

// Where a series is at a frame: its position there when recorded, else its last before,
// else its first; and its last recorded position before the frame, if any.
struct SeriesAt
{
    glm::vec3 current{0.0f};
    const glm::vec3* previous = nullptr;
    bool recorded = false;
};

SeriesAt PositionAt(const MultiTrackingPoints& points, int frame)
{
    SeriesAt at;
    const auto atOrAfter = points.lower_bound(frame);
    if (atOrAfter != points.begin())
        at.previous = &std::prev(atOrAfter)->second;
    at.recorded = atOrAfter != points.end() && atOrAfter->first == frame;
    at.current = at.recorded   ? atOrAfter->second
                 : at.previous ? *at.previous
                               : points.begin()->second;
    return at;
}

// The hash the world state holds: at most 64 characters before a zero byte.
std::string SharedHash(const StateSync::WorldState& world)
{
    const char* block = world.GetFieldData();
    if (!block)
        return std::string();
    const char* hash = block + StateSync::WorldStateBlock::MultiTrackingHash;
    return std::string(hash,
                       strnlen(hash, StateSync::WorldStateBlock::k_multiTrackingHashBytes - 1));
}
} // namespace

void OnionTrackingManager::Update(GeometryRenderer* renderer, LabelTextureFactory* labels)
{
    const float R = ConfigManager::GetFloatVariable("radiusMultiplier");
    if (!m_services || !m_services->IsVoxelProject() || !renderer)
        return;
    if (!m_showPoints)
    {
        for (auto& [id, series] : m_series)
            series.m_grabHandle->SetEnabled(false);
        return;
    }
    const int frame = m_services->GetCurrentFrameId();
    AdoptSharedSeries(frame);
    m_objectScene->RemoveUnreferenced();
    const glm::vec3 up(glm::inverse(m_services->GetTransformation())[2]);
    DrawSeries(renderer, labels, frame, R, up);
    renderer->EmitPoints();
    m_currentFrame = frame;
    if (ConfigManager::GetBoolVariable("showOnionTrails"))
        DrawTrails(renderer, frame);
}

void OnionTrackingManager::AdoptSharedSeries(int frame)
{
    const StateSync::WorldState* world = m_services->GetWorldState();
    if (!world || !world->m_changed || m_isDragging.first || m_isDragging.second)
        return;
    const std::string hash = SharedHash(*world);
    if (hash == m_multiTrackingHash)
        return;
    StateSync::MultiTrackingSeries shared;
    if (!StateSync::WorldStateFields::GetMultiTrackingSeriesField(
            world->m_sections, StateSync::MultiTrackingSeriesSection, shared))
        return;
    for (auto& [id, series] : m_series)
        m_objectScene->RemoveObject(series.m_grabHandle, kHandleGroup);
    m_series.clear();
    m_multiTrackingHash = hash;
    for (auto& [id, record] : shared)
    {
        if (record.m_framePositions.empty())
            continue;
        OnionPointSeries series;
        series.m_framePositions = std::move(record.m_framePositions);
        series.m_color = record.m_color;
        series.m_grabHandle = NewHandle();
        series.m_grabHandle->SetTransform(PositionAt(series.m_framePositions, frame).current,
                                          glm::mat4(1.0f));
        m_series[id] = std::move(series);
    }
}

void OnionTrackingManager::DrawSeries(GeometryRenderer* renderer, LabelTextureFactory* labels,
                                      int frame, float R, const glm::vec3& up)
{
    const bool numbers = ConfigManager::GetBoolVariable("showOnionSeriesNumbers");
    const float radius = GetOnionPointRadius() * R;
    for (auto& [id, series] : m_series)
    {
        const MultiTrackingPoints& points = series.m_framePositions;
        if (points.empty())
            continue;
        const SeriesAt at = PositionAt(points, frame);
        InteractiveObject& handle = *series.m_grabHandle;
        if (series.m_isGrabHandleDirty)
        {
            // The first position at or after the frame; past the last one, where the series
            // is now.
            const auto next = points.lower_bound(frame);
            handle.SetTransform(next != points.end() ? next->second : at.current, glm::mat4(1.0f));
            series.m_isGrabHandleDirty = false;
        }
        handle.SetEnabled(true);
        if (frame != m_currentFrame)
            handle.SetTransform(at.current, glm::mat4(1.0f));

        const glm::ivec3 c = series.m_color;
        if (at.previous)
        {
            // The link fades out towards the older position.
            renderer->AddVertex(*at.previous, R * 0.0006f, glm::ivec4(c, 0));
            renderer->AddVertex(at.current, R * 0.0006f, glm::ivec4(c, 40));
            renderer->EmitLines();
        }
        if (m_highlightedPoint && m_highlightedPoint == series.m_grabHandle)
            renderer->AddVertex(at.current, radius * 1.15f, glm::ivec4(255, 60, 0, 255));
        renderer->AddVertex(at.current, radius,
                            at.recorded ? glm::ivec4(c, 255) : glm::ivec4(c / 5, 255));
        renderer->EmitPoints();

        if (!numbers)
            continue;
        auto texture = m_labelTextures.find(id);
        if (texture == m_labelTextures.end() && labels)
            texture =
                m_labelTextures
                    .emplace(id,
                             labels->GetLabelTexture(std::to_string(id), glm::vec4(255.0f),
                                                     glm::vec4(0.0f, 0.0f, 0.0f, 255.0f),
                                                     TextEngine::Instance().GetFontStyle("Large"),
                                                     &kNumberSize, true))
                    .first;
        if (texture == m_labelTextures.end() || !texture->second)
            continue;
        renderer->AddVertex(at.current + 0.015f * up, 0.00025f, glm::ivec4(255));
        renderer->SetBillboardTexture(texture->second, kNumberSize, kNumberAnchor);
        renderer->EmitBillboards();
    }
}

void OnionTrackingManager::DrawTrails(GeometryRenderer* renderer, int frame) const
{
    for (const auto& [id, series] : m_series)
    {
        const MultiTrackingPoints& points = series.m_framePositions;
        const auto end = points.lower_bound(frame);
        if (end == points.begin())
            continue;
        for (auto it = std::make_reverse_iterator(end); it != points.rend(); ++it)
            renderer->AddVertex(it->second, 0.00025f, glm::ivec4(series.m_color, 100));
        renderer->EmitLines();
    }
}
