#include "qeframework/qetextengine/detail/GlyphBatch.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qevr/RenderStatistics.h"

#include <algorithm>
#include <cmath>

GlyphBatch::GlyphBatch() : m_vertices(kMaxVertices), m_indices(size_t(kMaxQuads) * 6)
{
    for (int q = 0; q < kMaxQuads; ++q)
    {
        const uint16_t base = uint16_t(4 * q);
        const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
        for (int i = 0; i < 6; ++i)
            m_indices[size_t(q * 6 + i)] = uint16_t(base + pattern[i]);
    }
}

void GlyphBatch::SetAtlasSize(int32_t width, int32_t height)
{
    m_atlasSize = {width, height};
    m_textureScale = {1.0f / float(width), 1.0f / float(height)};
}

void GlyphBatch::SetViewportSize(const glm::ivec2& size)
{
    // A zero-sized viewport would make every scale infinite; one pixel is the least.
    m_viewport = glm::max(size, glm::ivec2(1));
    m_scale = {2.0f / float(m_viewport.x), -2.0f / float(m_viewport.y)};
}

GlyphBatch::Extent GlyphBatch::Measure(const std::vector<GlyphInfo>& glyphs, int32_t penX)
{
    Extent extent;
    float x = float(penX);
    float lineHeight = 0.0f;
    for (const GlyphInfo& glyph : glyphs)
    {
        lineHeight = std::max(lineHeight, glyph.lineHeight);
        extent.ascentDescent = std::max(extent.ascentDescent, glyph.ascender - glyph.descender);
        if (glyph.codePoint == 10)
        {
            x = float(penX);
            extent.completedLines += lineHeight;
            lineHeight = 0.0f;
        }
        else if (glyph.codePoint == 9)
        {
            if (int32_t(glyph.advance) > 0)
                x = std::ceil(x / float(int32_t(glyph.advance))) * float(int32_t(glyph.advance));
        }
        else
        {
            x += float(int32_t(glyph.advance));
            extent.widest = std::max(extent.widest, x);
        }
    }
    return extent;
}

void GlyphBatch::Add(const std::vector<GlyphInfo>& glyphs, glm::ivec2 pen, int32_t alignment)
{
    const Extent extent = Measure(glyphs, pen.x);
    const float width = (extent.widest - float(pen.x)) * m_scale.x;
    float dx = 0.0f;
    if (alignment & 0x10)
        dx = -width;
    else if (alignment & 0x20)
        dx = -width * 0.5f;
    float dy = 0.0f;
    if (alignment & 0x01)
        dy = (extent.completedLines - extent.ascentDescent) / float(m_viewport.y);
    else if (alignment & 0x04)
        dy = (extent.completedLines - extent.ascentDescent * 0.5f) / float(m_viewport.y);

    const int32_t startX = pen.x;
    float lineHeight = 0.0f;
    for (const GlyphInfo& glyph : glyphs)
    {
        lineHeight = std::max(lineHeight, glyph.lineHeight);
        if (glyph.codePoint == 10)
        {
            pen.y += int32_t(lineHeight);
            pen.x = startX;
            lineHeight = 0.0f;
            continue;
        }
        if (glyph.codePoint == 9)
        {
            const int32_t tab = int32_t(glyph.advance);
            if (tab > 0)
                pen.x = int32_t(std::ceil(float(pen.x) / float(tab))) * tab;
            continue;
        }
        if (glyph.width > 0 && glyph.height > 0)
        {
            if (m_vertexCount + 4 > kMaxVertices && OnFull)
                OnFull();
            if (m_vertexCount + 4 > kMaxVertices)
                return;
            const float x0 = float(pen.x + glyph.left) * m_scale.x + dx;
            const float x1 = float(pen.x + glyph.left + glyph.width) * m_scale.x + dx;
            const float y0 = float(pen.y - glyph.top) * m_scale.y + dy;
            const float y1 = float(pen.y - glyph.top + glyph.height) * m_scale.y + dy;
            const float u0 = float(glyph.atlasX) * m_textureScale.x;
            const float u1 = float(glyph.atlasX + glyph.width) * m_textureScale.x;
            const float v0 = float(glyph.atlasY) * m_textureScale.y;
            const float v1 = float(glyph.atlasY + glyph.height) * m_textureScale.y;
            const uint8_t* c = glyph.color;
            Vertex* v = &m_vertices[size_t(m_vertexCount)];
            v[0] = {x0, y0, u0, v0, c[0], c[1], c[2], c[3]};
            v[1] = {x1, y0, u1, v0, c[0], c[1], c[2], c[3]};
            v[2] = {x0, y1, u0, v1, c[0], c[1], c[2], c[3]};
            v[3] = {x1, y1, u1, v1, c[0], c[1], c[2], c[3]};
            m_vertexCount += 4;
            m_indexCount += 6;
        }
        pen.x += int32_t(glyph.advance);
    }
}

void GlyphBatch::Draw(Qe::Shader* shader)
{
    if (m_indexCount == 0 || !shader)
    {
        m_vertexCount = m_indexCount = 0;
        return;
    }
    auto& gl = OpenGL::Get();
    const UniformInfo texture = shader->GetUniform("u_texture");
    if (texture.location != -1)
        gl.Uniform1i(texture.location, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const int32_t pos = shader->a_pos.location;
    const int32_t uv = shader->a_uv.location;
    const int32_t color = shader->a_color.location;
    const char* base = reinterpret_cast<const char*>(m_vertices.data());
    if (pos != -1)
    {
        gl.EnableVertexAttribArray(GLuint(pos));
        gl.VertexAttribPointer(GLuint(pos), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base);
    }
    if (uv != -1)
    {
        gl.EnableVertexAttribArray(GLuint(uv));
        gl.VertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + 8);
    }
    if (color != -1)
    {
        gl.EnableVertexAttribArray(GLuint(color));
        gl.VertexAttribPointer(GLuint(color), 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(Vertex),
                               base + 16);
    }
    gl.DrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_SHORT, m_indices.data());
    if (pos != -1)
        gl.DisableVertexAttribArray(GLuint(pos));
    if (uv != -1)
        gl.DisableVertexAttribArray(GLuint(uv));
    if (color != -1)
        gl.DisableVertexAttribArray(GLuint(color));
    Qe::RenderStatistics::Get().AddDrawCall();
    Qe::RenderStatistics::Get().AddTriangles(m_indexCount / 3);
    m_vertexCount = m_indexCount = 0;
}
