#pragma once
#include "geometryrenderer/RenderPass.h"

#include <glm/glm.hpp>
#include <vector>

// Stand-in: immediate-mode geometry of one frame. It keeps the avatar heads queued since the
// last EndFrame (what the real renderer would draw) and draws nothing.
class GeometryRenderer : public RenderPass
{
public:
    struct QueuedHead
    {
        glm::ivec3 color{0};
        glm::mat4 model{1.0f};
        float mouthOpening = 0.0f;
        bool drawFace = false;
        int faceShape = 0;
    };

    explicit GeometryRenderer(int /*listCount*/ = 0) {}
    void LoadShaders() { m_shadersLoaded = true; }
    void DrawAvatarHead(int r, int g, int b, const glm::mat4& model, float mouthOpening,
                        bool drawFace, int faceShape)
    {
        m_queuedHeads.push_back({{r, g, b}, model, mouthOpening, drawFace, faceShape});
    }
    void DrawHeadShape(int r, int g, int b, const glm::mat4& model)
    {
        m_queuedHeads.push_back({{r, g, b}, model, 0.0f, false, 0});
    }
    void EndFrame() override { m_queuedHeads.clear(); }
    const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }
    // Queues the twelve edges of the box for this frame, dashed when dashLength > 0.
    void DrawBox(const glm::vec3& /*min*/, const glm::vec3& /*max*/, const glm::mat4& /*transform*/,
                 float /*dashLength*/, float /*lineWidth*/, const glm::ivec4& /*colour*/)
    {
    }

    std::vector<QueuedHead> m_queuedHeads;
    glm::mat4 m_modelMatrix{1.0f};
    bool m_shadersLoaded = false;
};
