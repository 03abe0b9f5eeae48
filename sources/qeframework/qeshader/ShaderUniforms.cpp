#include "qeframework/qeshader/ShaderUniforms.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"

namespace ShaderUniforms
{
namespace
{
int Location(const Qe::Shader& program, const char* name)
{
    return program.GetUniform(name).location;
}
} // namespace

void SetInt(const Qe::Shader& program, const char* name, int value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform1i(l, value);
}

void SetUInt(const Qe::Shader& program, const char* name, unsigned value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform1ui(l, value);
}

void SetFloat(const Qe::Shader& program, const char* name, float value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform1f(l, value);
}

void SetVec2(const Qe::Shader& program, const char* name, const glm::vec2& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform2fv(l, 1, &value[0]);
}

void SetUVec2(const Qe::Shader& program, const char* name, unsigned x, unsigned y)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform2ui(l, x, y);
}

void SetVec3(const Qe::Shader& program, const char* name, const glm::vec3& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform3fv(l, 1, &value[0]);
}

void SetIVec3(const Qe::Shader& program, const char* name, const glm::ivec3& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform3iv(l, 1, &value[0]);
}

void SetVec4(const Qe::Shader& program, const char* name, const glm::vec4& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform4fv(l, 1, &value[0]);
}

void SetMat4(const Qe::Shader& program, const char* name, const glm::mat4& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().UniformMatrix4fv(l, 1, GL_FALSE, &value[0][0]);
}
} // namespace ShaderUniforms
