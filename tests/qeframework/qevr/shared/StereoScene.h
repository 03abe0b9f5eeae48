#pragma once
// Header-only: shared by the tests of the VR back ends, which link the GL test helpers.
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qevr/EyeRenderInfo.h"
#include "support/gl/GLDraw.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <string>
#include <vector>

namespace VeTest
{
// A rectangle of the known scene: centre and two half-edges (room space, metres).
struct SceneQuad
{
    glm::vec3 centre;
    glm::vec3 halfU;
    glm::vec3 halfV;
    RGBA8 colour;
};

// The camera of one eye as the application places it: the eye's pose in the room.
inline glm::mat4 EyeToRoom(const Qe::VR::EyeRenderInfo& info)
{
    return glm::translate(glm::mat4(1.0f), info.m_position) * info.m_rotation;
}

// The off-axis projection of the tangents left, right, up, down.
inline glm::mat4 EyeProjection(const float tangents[4], float nearDistance = 0.05f,
                               float farDistance = 100.0f)
{
    return glm::frustum(-tangents[0] * nearDistance, tangents[1] * nearDistance,
                        -tangents[3] * nearDistance, tangents[2] * nearDistance, nearDistance,
                        farDistance);
}

// How many distinct colours a picture holds.
inline size_t ColourCount(const std::vector<RGBA8>& picture)
{
    std::vector<uint32_t> colours;
    for (const RGBA8& p : picture)
        colours.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    std::sort(colours.begin(), colours.end());
    return size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// A few coloured rectangles in the room: drawn with GL from an eye's render info, and
// traced on the CPU from any eye pose, so that pictures can be checked pixel by pixel.
class KnownScene
{
public:
    KnownScene(std::vector<SceneQuad> quads, RGBA8 background)
        : m_quads(std::move(quads)), m_background(background)
    {
        static const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";
        static const char* fragment = R"(#version 330 core
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color; }
)";
        m_program = CompileProgram(vertex, fragment, &m_error);
        if (!m_program)
            return;
        auto& gl = OpenGL::Get();
        m_mvpLocation = gl.GetUniformLocation(m_program, "u_mvp");
        m_colorLocation = gl.GetUniformLocation(m_program, "u_color");
        std::vector<float> vertices;
        for (const SceneQuad& q : m_quads)
        {
            const glm::vec3 corners[6] = {
                q.centre - q.halfU - q.halfV, q.centre + q.halfU - q.halfV,
                q.centre + q.halfU + q.halfV, q.centre - q.halfU - q.halfV,
                q.centre + q.halfU + q.halfV, q.centre - q.halfU + q.halfV};
            for (const glm::vec3& c : corners)
                vertices.insert(vertices.end(), {c.x, c.y, c.z});
        }
        gl.GenVertexArrays(1, &m_vertexArray);
        gl.BindVertexArray(m_vertexArray);
        gl.GenBuffers(1, &m_buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                      GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.BindVertexArray(0);
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~KnownScene()
    {
        auto& gl = OpenGL::Get();
        if (m_buffer)
            gl.DeleteBuffers(1, &m_buffer);
        if (m_vertexArray)
            gl.DeleteVertexArrays(1, &m_vertexArray);
        if (m_program)
            gl.DeleteProgram(m_program);
    }
    KnownScene(const KnownScene&) = delete;
    KnownScene& operator=(const KnownScene&) = delete;

    bool Valid() const { return m_program != 0; }
    const std::string& Error() const { return m_error; }
    RGBA8 Background() const { return m_background; }

    // Clears what is bound to the background and draws the quads as the eye sees them,
    // over a viewport of the eye's size.
    void Draw(const Qe::VR::EyeRenderInfo& info) const
    {
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, info.m_width, info.m_height);
        gl.ClearColor(m_background.r / 255.0f, m_background.g / 255.0f, m_background.b / 255.0f,
                      m_background.a / 255.0f);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        const glm::mat4 mvp = EyeProjection(info.m_tangents) * glm::inverse(EyeToRoom(info));
        gl.UseProgram(m_program);
        gl.UniformMatrix4fv(m_mvpLocation, 1, GL_FALSE, glm::value_ptr(mvp));
        gl.BindVertexArray(m_vertexArray);
        for (size_t i = 0; i < m_quads.size(); ++i)
        {
            const RGBA8& c = m_quads[i].colour;
            gl.Uniform4f(m_colorLocation, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            gl.DrawArrays(GL_TRIANGLES, GLint(i * 6), 6);
        }
        gl.BindVertexArray(0);
        gl.UseProgram(0);
        gl.Disable(GL_DEPTH_TEST);
    }

    // What an eye at `eyeToRoom` (looking along its -z, +y up) with the tangents left,
    // right, up, down sees at the point (x + dx, y + dy) of each pixel (x, y) of a
    // width x height picture, rows bottom first.
    std::vector<RGBA8> Trace(const glm::mat4& eyeToRoom, const float tangents[4], int width,
                             int height, float dx = 0.5f, float dy = 0.5f) const
    {
        std::vector<RGBA8> picture(size_t(width) * size_t(height), m_background);
        const glm::vec3 origin(eyeToRoom[3]);
        const glm::mat3 axes(eyeToRoom);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const float u = (x + dx) / float(width);
                const float v = (y + dy) / float(height);
                const glm::vec3 eyeDirection(-tangents[0] + u * (tangents[0] + tangents[1]),
                                             -tangents[3] + v * (tangents[2] + tangents[3]), -1.0f);
                picture[size_t(y) * size_t(width) + size_t(x)] = Hit(origin, axes * eyeDirection);
            }
        }
        return picture;
    }

    // Compares a rendered picture with the traced one on the pixels that lie wholly
    // inside one rectangle or the background (edges may blend): the share of those that
    // differ by more than `tolerance`, and the share of the picture they make up.
    struct Comparison
    {
        double mismatch = 1.0;
        double compared = 0.0;
        size_t colours = 0;
    };
    Comparison Compare(const std::vector<RGBA8>& actual, const glm::mat4& eyeToRoom,
                       const float tangents[4], int width, int height, int tolerance = 8) const
    {
        Comparison result;
        const std::vector<RGBA8> centre = Trace(eyeToRoom, tangents, width, height);
        if (actual.size() != centre.size() || centre.empty())
            return result;
        std::vector<std::vector<RGBA8>> corners;
        for (float dx : {0.05f, 0.95f})
            for (float dy : {0.05f, 0.95f})
                corners.push_back(Trace(eyeToRoom, tangents, width, height, dx, dy));
        size_t compared = 0;
        size_t bad = 0;
        for (size_t i = 0; i < centre.size(); ++i)
        {
            bool stable = true;
            for (const auto& corner : corners)
                stable = stable && corner[i] == centre[i];
            if (!stable)
                continue;
            ++compared;
            const RGBA8& a = actual[i];
            const RGBA8& b = centre[i];
            bad += (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                    std::abs(a.b - b.b) > tolerance)
                       ? 1
                       : 0;
        }
        result.compared = double(compared) / double(centre.size());
        result.mismatch = compared ? double(bad) / double(compared) : 1.0;
        result.colours = ColourCount(centre);
        return result;
    }

private:
    RGBA8 Hit(const glm::vec3& origin, const glm::vec3& direction) const
    {
        RGBA8 colour = m_background;
        float nearest = std::numeric_limits<float>::infinity();
        for (const SceneQuad& q : m_quads)
        {
            const glm::vec3 normal = glm::cross(q.halfU, q.halfV);
            const float denominator = glm::dot(normal, direction);
            if (std::fabs(denominator) < 1e-12f)
                continue;
            const float t = glm::dot(normal, q.centre - origin) / denominator;
            if (t <= 0.0f || t >= nearest)
                continue;
            const glm::vec3 offset = origin + t * direction - q.centre;
            const float a = glm::dot(offset, q.halfU) / glm::dot(q.halfU, q.halfU);
            const float b = glm::dot(offset, q.halfV) / glm::dot(q.halfV, q.halfV);
            if (std::fabs(a) <= 1.0f && std::fabs(b) <= 1.0f)
            {
                nearest = t;
                colour = q.colour;
            }
        }
        return colour;
    }

    std::vector<SceneQuad> m_quads;
    RGBA8 m_background;
    unsigned m_program = 0;
    unsigned m_vertexArray = 0;
    unsigned m_buffer = 0;
    int m_mvpLocation = -1;
    int m_colorLocation = -1;
    std::string m_error;
};

// The share of pixels whose channels differ by more than `tolerance` somewhere (1 when
// the sizes differ).
inline double MismatchFraction(const std::vector<RGBA8>& a, const std::vector<RGBA8>& b,
                               int tolerance = 8)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t bad = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const bool differ = std::abs(a[i].r - b[i].r) > tolerance ||
                            std::abs(a[i].g - b[i].g) > tolerance ||
                            std::abs(a[i].b - b[i].b) > tolerance;
        bad += differ ? 1 : 0;
    }
    return double(bad) / double(a.size());
}

// The GL objects alive in the current context, found by asking every name up to a
// bound: equal counts before and after a back end's life mean it left nothing behind.
struct GLObjectCensus
{
    int textures = 0;
    int framebuffers = 0;
    int renderbuffers = 0;
    int buffers = 0;

    static GLObjectCensus Take(unsigned highestName = 2048)
    {
        auto& gl = OpenGL::Get();
        GLObjectCensus census;
        for (unsigned name = 1; name <= highestName; ++name)
        {
            census.textures += gl.IsTexture(name) ? 1 : 0;
            census.framebuffers += gl.IsFramebuffer(name) ? 1 : 0;
            census.renderbuffers += gl.IsRenderbuffer(name) ? 1 : 0;
            census.buffers += gl.IsBuffer(name) ? 1 : 0;
        }
        return census;
    }
    bool operator==(const GLObjectCensus&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GLObjectCensus& c)
{
    return out << c.textures << " textures, " << c.framebuffers << " framebuffers, "
               << c.renderbuffers << " renderbuffers, " << c.buffers << " buffers";
}

// A 2-D texture as the GL holds it: size, internal format and RGBA8 pixels (rows bottom
// first). Keeps the caller's texture binding.
struct TextureContents
{
    int width = 0;
    int height = 0;
    int internalFormat = 0;
    std::vector<RGBA8> pixels;
};

inline TextureContents ReadTexture(unsigned texture)
{
    auto& gl = OpenGL::Get();
    GLint previous = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    TextureContents contents;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &contents.width);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &contents.height);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT,
                              &contents.internalFormat);
    contents.pixels.resize(size_t(contents.width) * size_t(contents.height));
    if (!contents.pixels.empty())
    {
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, contents.pixels.data());
    }
    gl.BindTexture(GL_TEXTURE_2D, GLuint(previous));
    return contents;
}
} // namespace VeTest
