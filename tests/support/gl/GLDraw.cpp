#include "support/gl/GLDraw.h"

#include "qeframework/qegl/OpenGL.h"

#include <ostream>

namespace VeTest
{
namespace
{
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

const char* kFragmentShader = R"(#version 330 core
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color; }
)";

GLuint CompileShader(GLenum kind, const char* source, std::string* log)
{
    auto& gl = OpenGL::Get();
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        if (log)
        {
            char text[2048] = {};
            gl.GetShaderInfoLog(shader, sizeof text, nullptr, text);
            *log = text;
        }
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

unsigned CompileProgram(const char* vertexSource, const char* fragmentSource, std::string* log)
{
    auto& gl = OpenGL::Get();
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, log);
    if (!vertex)
    {
        return 0;
    }
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fragment)
    {
        gl.DeleteShader(vertex);
        return 0;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        if (log)
        {
            char text[2048] = {};
            gl.GetProgramInfoLog(program, sizeof text, nullptr, text);
            *log = text;
        }
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

SolidDrawer::SolidDrawer()
{
    auto& gl = OpenGL::Get();
    m_program = CompileProgram(kVertexShader, kFragmentShader, &m_error);
    if (!m_program)
    {
        return;
    }
    m_colorLocation = gl.GetUniformLocation(m_program, "u_color");
    gl.GenVertexArrays(1, &m_vertexArray);
    gl.GenBuffers(1, &m_buffer);
    gl.BindVertexArray(m_vertexArray);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_buffer);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

SolidDrawer::~SolidDrawer()
{
    auto& gl = OpenGL::Get();
    if (m_buffer)
    {
        gl.DeleteBuffers(1, &m_buffer);
    }
    if (m_vertexArray)
    {
        gl.DeleteVertexArrays(1, &m_vertexArray);
    }
    if (m_program)
    {
        gl.DeleteProgram(m_program);
    }
}

void SolidDrawer::Draw(const float* xy, int vertices, float r, float g, float b, float a)
{
    auto& gl = OpenGL::Get();
    gl.UseProgram(m_program);
    gl.Uniform4f(m_colorLocation, r, g, b, a);
    gl.BindVertexArray(m_vertexArray);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices * 2 * sizeof(float)), xy, GL_STREAM_DRAW);
    gl.DrawArrays(GL_TRIANGLES, 0, vertices);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
}

void SolidDrawer::DrawTriangle(const float xy[6], float r, float g, float b, float a)
{
    Draw(xy, 3, r, g, b, a);
}

void SolidDrawer::DrawRectangle(float x0, float y0, float x1, float y1, float r, float g, float b,
                                float a)
{
    const float xy[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
    Draw(xy, 6, r, g, b, a);
}

std::ostream& operator<<(std::ostream& out, const RGBA8& pixel)
{
    return out << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", "
               << int(pixel.a) << ")";
}

std::vector<RGBA8> ReadPixels(int x, int y, int width, int height)
{
    auto& gl = OpenGL::Get();
    std::vector<RGBA8> pixels(size_t(width) * size_t(height));
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

RGBA8 ReadPixel(int x, int y)
{
    return ReadPixels(x, y, 1, 1).front();
}

float ReadRed(int x, int y)
{
    float red = 0.0f;
    OpenGL::Get().ReadPixels(x, y, 1, 1, GL_RED, GL_FLOAT, &red);
    return red;
}
} // namespace VeTest
