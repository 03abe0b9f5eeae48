#pragma once
// What the drawing tests share: services that record what the manager asks and sends, and
// strokes made of numbered nodes.
#include "foundation/drawingmanager/DrawingManager.h"
#include "foundation/drawingmanager/DrawingServices.h"

#include <glm/glm.hpp>
#include <vector>

namespace DrawingTest
{
using Node = AnnotationRecords::DrawingNode;
using Stroke = DrawingManager::Stroke;

class RecordingServices : public DrawingServices
{
public:
    int GetMultiplayerState() const override { return state; }
    bool IsActiveState() const override { return state == 2 || state == 3; }
    int GetUserId() const override { return userId; }
    uint32_t GetClientSlots() const override { return slots; }
    void UpdateDrawingPoints(const Node& node) override { sent.push_back(node); }
    int GetNarrationState() const override { return narration; }
    const StateSync::WorldState* GetWorldState() const override { return world; }
    bool HasCurrentProject() const override { return hasCurrent; }
    glm::mat4 GetTransform() const override { return transform; }
    float GetScaleFactor() const override { return scale; }

    int state = 0;
    int userId = -1;
    uint32_t slots = 0;
    int narration = 0;
    std::vector<Node> sent;
    const StateSync::WorldState* world = nullptr;
    bool hasCurrent = true;
    glm::mat4 transform{1.0f};
    float scale = 1.0f;
};

inline Node MakeNode(const glm::vec3& position, uint16_t strokeId, int brushMode = 0,
                     float width = 0.1f, const glm::vec3& color = glm::vec3(255, 0, 15))
{
    Node node;
    node.position = position;
    node.direction = glm::vec3(0.0f, 0.0f, 1.0f);
    node.color = color;
    node.width = width;
    node.strokeId = strokeId;
    node.action = 1;
    node.brushMode = brushMode;
    return node;
}

// A stroke of `points` nodes along x, all of stroke id `id`.
inline Stroke MakeStroke(uint16_t id, int points = 3)
{
    Stroke stroke;
    for (int i = 0; i < points; ++i)
        stroke.push_back(MakeNode(glm::vec3(float(i), float(id), 0.0f), id));
    return stroke;
}
} // namespace DrawingTest
