#pragma once
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// Uniform setters of the bound program that skip names the program does not have (the
// programs of one pass family share code and each uses part of the uniforms).
namespace DenseVoxelUniforms
{
inline int Location(Qe::Shader& program, const char* name)
{
    return program.GetUniform(name).location;
}

inline void SetInt(Qe::Shader& program, const char* name, int value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform1i(l, value);
}

inline void SetUInt(Qe::Shader& program, const char* name, unsigned value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform1ui(l, value);
}

inline void SetFloat(Qe::Shader& program, const char* name, float value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform1f(l, value);
}

inline void SetVec2(Qe::Shader& program, const char* name, const glm::vec2& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform2fv(l, 1, &value[0]);
}

inline void SetUVec2(Qe::Shader& program, const char* name, unsigned x, unsigned y)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform2ui(l, x, y);
}

inline void SetVec3(Qe::Shader& program, const char* name, const glm::vec3& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform3fv(l, 1, &value[0]);
}

inline void SetIVec3(Qe::Shader& program, const char* name, const glm::ivec3& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform3iv(l, 1, &value[0]);
}

inline void SetVec4(Qe::Shader& program, const char* name, const glm::vec4& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().Uniform4fv(l, 1, &value[0]);
}

inline void SetMat4(Qe::Shader& program, const char* name, const glm::mat4& value)
{
    if (const int l = Location(program, name); l != -1)
        OpenGL::Get().UniformMatrix4fv(l, 1, GL_FALSE, &value[0][0]);
}
} // namespace DenseVoxelUniforms
