#pragma once
#include "qeframework/qetextengine/GlyphInfo.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

namespace Qe
{
class Shader;
}

// The quads of every glyph queued since the last flush, drawn from client memory with one
// call: vertices (x, y, u, v as floats, then red, green, blue, alpha as bytes; 20 bytes) in
// clip-unit offsets from the viewport's top-left corner, and a fixed index pattern of two
// triangles per quad. At most kMaxQuads quads wait at a time: a full batch asks its owner
// to flush (OnFull) and drops what still does not fit.
class GlyphBatch
{
public:
    static constexpr int kMaxQuads = 2048;
    static constexpr int kMaxVertices = kMaxQuads * 4;

    struct Vertex
    {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    static_assert(sizeof(Vertex) == 20);

    // What the alignment flags need of a layout, measured as the drawing walks it.
    struct Extent
    {
        float widest = 0.0f;         // widest pen x reached, pixels
        float completedLines = 0.0f; // heights of every line but the last
        float ascentDescent = 0.0f;  // largest ascender - descender
    };

    GlyphBatch();

    void SetAtlasSize(int32_t width, int32_t height);
    void SetViewportSize(const glm::ivec2& size);
    const glm::ivec2& GetViewportSize() const { return m_viewport; }

    // Queues the quads of a laid-out text with the pen at (x, y) pixels (baseline of the
    // first line) and applies the alignment flags to them.
    void Add(const std::vector<GlyphInfo>& glyphs, glm::ivec2 pen, int32_t alignment);
    // Draws the queued quads with the program (made current by the caller) and empties the
    // batch; the atlas must be bound.
    void Draw(Qe::Shader* shader);

    int32_t GetQuadCount() const { return m_vertexCount / 4; }
    const Vertex* GetVertices() const { return m_vertices.data(); }
    std::function<void()> OnFull;

    static Extent Measure(const std::vector<GlyphInfo>& glyphs, int32_t penX);

private:
    std::vector<Vertex> m_vertices;
    std::vector<uint16_t> m_indices;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    glm::vec2 m_scale{2.0f, -2.0f};
    glm::vec2 m_textureScale{1.0f / 1024.0f, 1.0f / 1024.0f};
    glm::ivec2 m_viewport{1, 1};
    glm::ivec2 m_atlasSize{1024, 1024};
};
