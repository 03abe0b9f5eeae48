#pragma once
#include "common/VeApi.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Qe
{
class Shader;
}

// Setters of the bound program's uniforms that skip names the program does not have:
// programs that share code (pass families, variants) each use part of the uniforms.
namespace ShaderUniforms
{
VE_API void SetInt(const Qe::Shader& program, const char* name, int value);
VE_API void SetUInt(const Qe::Shader& program, const char* name, unsigned value);
VE_API void SetFloat(const Qe::Shader& program, const char* name, float value);
VE_API void SetVec2(const Qe::Shader& program, const char* name, const glm::vec2& value);
VE_API void SetUVec2(const Qe::Shader& program, const char* name, unsigned x, unsigned y);
VE_API void SetVec3(const Qe::Shader& program, const char* name, const glm::vec3& value);
VE_API void SetIVec3(const Qe::Shader& program, const char* name, const glm::ivec3& value);
VE_API void SetVec4(const Qe::Shader& program, const char* name, const glm::vec4& value);
VE_API void SetMat4(const Qe::Shader& program, const char* name, const glm::mat4& value);
} // namespace ShaderUniforms
