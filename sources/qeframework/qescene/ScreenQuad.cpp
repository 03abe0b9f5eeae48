#include "qeframework/qescene/ScreenQuad.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"

#include <cstdint>
#include <memory>

ScreenQuad::~ScreenQuad()
{
    m_buffers.Release();
}

uint16_t* ScreenQuad::GetIndices(int32_t& count)
{
    count = 6;
    return new uint16_t[6]{0, 2, 1, 0, 3, 2};
}

float* ScreenQuad::GetVertices(const glm::vec2& o, const glm::vec2& s, int32_t& count)
{
    count = 4;
    return new float[16]{-1.0f, -1.0f, o.x,       o.y + s.y, -1.0f, 1.0f,  o.x,       o.y,
                         1.0f,  1.0f,  o.x + s.x, o.y,       1.0f,  -1.0f, o.x + s.x, o.y + s.y};
}

void ScreenQuad::Rebuild(const glm::vec2& textureOrigin, const glm::vec2& textureSize)
{
    m_textureTransform = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    std::unique_ptr<float[]> vertices(GetVertices(textureOrigin, textureSize, vertexCount));
    std::unique_ptr<uint16_t[]> indices(GetIndices(indexCount));
    m_buffers.Create();
    m_buffers.Upload(vertices.get(), vertexCount, 16, indices.get(), indexCount, 2);
}

void ScreenQuad::Draw(Qe::Shader* shader)
{
    auto& gl = OpenGL::Get();
    const UniformInfo transform = shader->GetUniform("u_textureTransform");
    if (transform.location != -1)
        gl.Uniform4fv(transform.location, 1, &m_textureTransform.x);
    m_buffers.Bind();
    const int32_t position = shader->a_pos.location;
    const int32_t uv = shader->a_uv.location;
    if (position != -1)
    {
        gl.EnableVertexAttribArray(GLuint(position));
        gl.VertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, m_buffers.m_vertexStride,
                               nullptr);
    }
    if (uv != -1)
    {
        gl.EnableVertexAttribArray(GLuint(uv));
        gl.VertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, m_buffers.m_vertexStride,
                               reinterpret_cast<const void*>(intptr_t(8)));
    }
    m_buffers.Draw();
    if (position != -1)
        gl.DisableVertexAttribArray(GLuint(position));
    if (uv != -1)
        gl.DisableVertexAttribArray(GLuint(uv));
    m_buffers.Unbind();
}
