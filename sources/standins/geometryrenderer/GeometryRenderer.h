#pragma once
#include "geometryrenderer/RenderPass.h"
#include "qeframework/qetexture/Texture.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace Qe
{
class Camera;
}

// Stand-in: immediate-mode geometry of one frame (points, lines, cylinders, spheres,
// billboards, boxes, avatar heads). It keeps the avatar heads and the boxes queued since
// the last EndFrame (what the real renderer would draw), with m_keepEmitted also the lines
// and billboards emitted, and draws nothing.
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
    struct QueuedBox
    {
        glm::vec3 min{0.0f};
        glm::vec3 max{0.0f};
        glm::mat4 transform{1.0f};
        float dashLength = 0.0f;
        float lineWidth = 0.0f;
        glm::ivec4 colour{0};
    };

    struct Vertex
    {
        glm::vec3 position{0.0f};
        float size = 0.0f;
        glm::ivec4 rgba{0};
    };
    // One Emit call: its kind ("lines", "billboards" or "alphaBillboards"), the billboard
    // texture and rectangle set at the time, and the vertices added since the last Emit.
    struct Emitted
    {
        std::string kind;
        Qe::TexturePtr texture;
        glm::ivec2 size{0};
        glm::ivec2 anchor{0};
        std::vector<Vertex> vertices;
    };

    // The count sizes one of the renderer's lists (0 for Core's, 10 for a project's).
    explicit GeometryRenderer(int /*listCount*/ = 0) {}
    void LoadShaders() { m_shadersLoaded = true; }

    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& rgba)
    {
        if (m_keepEmitted)
            m_pendingVertices.push_back({position, size, rgba});
    }
    void EmitPoints() { m_pendingVertices.clear(); }
    void EmitLines() { Emit("lines"); }
    void EmitLinesWithPoints() { m_pendingVertices.clear(); }
    void EmitCylinders() { m_pendingVertices.clear(); }
    void EmitSWCSpheres() { m_pendingVertices.clear(); }
    void EmitSWCSpheresWithCylinders() { m_pendingVertices.clear(); }
    void EmitBillboards() { Emit("billboards"); }
    void EmitAlphaBillboards() { Emit("alphaBillboards"); }
    void EmitPlaneBillboards() { m_pendingVertices.clear(); }
    void SetBillboardTexture(const Qe::TexturePtr& texture, const glm::ivec2& size,
                             const glm::ivec2& anchor)
    {
        m_billboard = {"", texture, size, anchor, {}};
    }
    void DrawBox(const std::string& /*list*/, const glm::vec3& /*min*/, const glm::vec3& /*max*/,
                 const glm::mat4& /*transform*/, float /*dashLength*/, float /*width*/,
                 const glm::ivec4& /*rgba*/)
    {
    }
    void DrawAvatarHead(int r, int g, int b, const glm::mat4& model, float mouthOpening,
                        bool drawFace, int faceShape)
    {
        m_queuedHeads.push_back({{r, g, b}, model, mouthOpening, drawFace, faceShape});
    }
    void DrawHeadShape(int r, int g, int b, const glm::mat4& model)
    {
        m_queuedHeads.push_back({{r, g, b}, model, 0.0f, false, 0});
    }
    void DrawGeometry(const Qe::Camera* /*camera*/, const glm::mat4& /*transform*/) {}
    void DrawStandalone() {}
    void DrawAvatarAccent() {}
    // keepSkeleton keeps the persistent skeleton geometry.
    void Clear(bool /*keepSkeleton*/) {}
    void SetSWCAlpha(float /*alpha*/) {}
    void EndFrame() override
    {
        m_queuedHeads.clear();
        m_queuedBoxes.clear();
        m_emitted.clear();
        m_pendingVertices.clear();
    }
    const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }
    // Queues the twelve edges of the box for this frame, dashed when dashLength > 0.
    void DrawBox(const glm::vec3& min, const glm::vec3& max, const glm::mat4& transform,
                 float dashLength, float lineWidth, const glm::ivec4& colour)
    {
        m_queuedBoxes.push_back({min, max, transform, dashLength, lineWidth, colour});
    }

    std::vector<QueuedHead> m_queuedHeads;
    bool m_keepEmitted = false;
    std::vector<Emitted> m_emitted;
    std::vector<Vertex> m_pendingVertices;
    Emitted m_billboard;
    std::vector<QueuedBox> m_queuedBoxes;
    glm::mat4 m_modelMatrix{1.0f};
    bool m_shadersLoaded = false;

private:
    void Emit(const char* kind)
    {
        if (!m_keepEmitted)
            return;
        Emitted emitted = m_billboard;
        emitted.kind = kind;
        emitted.vertices.swap(m_pendingVertices);
        m_emitted.push_back(std::move(emitted));
    }
};
