// The per-frame update: the shared lists followed, the marks drawn, the selections cleared.
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"

#include "foundation/decoratortoolmanager/DecoratorServices.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

namespace
{
// A shared list replaces the local one when it differs in length or in its last record;
// records before the last are not compared (edits append, delete or clear).
bool DiffersFrom(const DecoratorToolManager::ArrowList& shared,
                 const DecoratorToolManager::ArrowList& local)
{
    if (shared.size() != local.size())
        return true;
    if (shared.empty())
        return false;
    const auto &s = shared.back(), &l = local.back();
    return s.a != l.a || s.b != l.b || s.color != l.color;
}

bool DiffersFrom(const DecoratorToolManager::BoxList& shared,
                 const DecoratorToolManager::BoxList& local)
{
    if (shared.size() != local.size())
        return true;
    if (shared.empty())
        return false;
    const auto &s = shared.back(), &l = local.back();
    return s.min != l.min || s.max != l.max || s.color != l.color;
}
} // namespace

void DecoratorToolManager::FollowWorldState()
{
    const StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    if (!world || !world->m_changed)
        return;
    // A section that does not decode (a peer's or a recording's damage) leaves the local
    // list as it is.
    ArrowList arrows;
    if (StateSync::WorldStateFields::GetDecorationListField(
            world->m_sections, StateSync::ArrowDecorationsSection, arrows) &&
        DiffersFrom(arrows, m_arrows))
        m_arrows = std::move(arrows);
    BoxList boxes;
    if (StateSync::WorldStateFields::GetBoxDecorationsField(
            world->m_sections, StateSync::BoxDecorationsSection, boxes) &&
        DiffersFrom(boxes, m_boxes))
        m_boxes = std::move(boxes);
}

void DecoratorToolManager::Draw(GeometryRenderer* renderer) const
{
    const float s = m_services ? m_services->GetScaleFactor() : 1.0f;
    for (const Arrow& arrow : m_arrows)
    {
        const glm::ivec4 c = arrow.isSelected ? arrow.alternativeColor : arrow.color;
        const glm::vec3 a(arrow.a), b(arrow.b);
        const glm::vec3 h = a + 0.33f * (b - a);
        // The head's cone from the tip, the step at its base, then the shaft.
        renderer->AddVertex(a, s * arrow.aRadius, c);
        renderer->AddVertex(h, s * arrow.bRadius * 1.75f, c);
        renderer->AddVertex(h, s * arrow.bRadius, c);
        renderer->AddVertex(b, s * arrow.bRadius, c);
        renderer->EmitCylinders();
    }
    UserGeometrySync unshared;
    for (const Box& box : m_boxes)
    {
        const glm::ivec4 c = box.isSelected ? box.alternativeColor : box.color;
        renderer->DrawBox(unshared, glm::vec3(box.min), glm::vec3(box.max), glm::mat4(1.0f), -1.0f,
                          s * box.edgeRadius * 0.5f, &c);
    }
}

void DecoratorToolManager::Update(GeometryRenderer* renderer, float /*seconds*/)
{
    FollowWorldState();
    if (m_isShowingDecorations && renderer)
        Draw(renderer);
    UnselectAll();
}
