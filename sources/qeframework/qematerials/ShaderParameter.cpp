#include "qeframework/qematerials/ShaderParameter.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeutils/ParameterReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <pugixml.hpp>
#include <string>

namespace
{
using Shader = Qe::Shader;

// A setter used on a parameter of another type writes nowhere: the mistake is the
// caller's and is not survivable, whatever the build type.
void Require(bool holds, const char* text)
{
    if (!holds)
    {
        std::fprintf(stderr, "Assertion `%s' failed.\n", text);
        std::abort();
    }
}

template <typename T>
void WriteWords(ShaderValueBlock& block, uint32_t offset, const T* values, size_t count)
{
    static_assert(sizeof(T) == 4);
    if (size_t(offset) + count > block.size())
        block.resize(size_t(offset) + count, 0);
    std::memcpy(block.data() + offset, values, count * 4);
}
} // namespace

uint32_t ShaderParameter::ComponentCount(int32_t type)
{
    switch (type)
    {
    case Shader::QE_INT:
    case Shader::QE_FLOAT:
    case Shader::QE_SAMPLER_2D:
    case Shader::QE_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
        return 1;
    case Shader::QE_FLOAT_VEC2:
    case GL_INT_VEC2:
        return 2;
    case Shader::QE_FLOAT_VEC3:
    case GL_INT_VEC3:
        return 3;
    case Shader::QE_FLOAT_VEC4:
    case GL_INT_VEC4:
        return 4;
    case Shader::QE_FLOAT_MAT3:
        return 9;
    case Shader::QE_FLOAT_MAT4:
        return 16;
    default:
        return 0;
    }
}

void ShaderParameter::SetInt(ShaderValueBlock& block, int32_t value) const
{
    Require(GetType() == Shader::QE_INT || GetType() == Shader::QE_SAMPLER_2D ||
                GetType() == Shader::QE_SAMPLER_3D,
            "GetType() == Shader::QE_INT || GetType() == Shader::QE_SAMPLER_2D || GetType() == "
            "Shader::QE_SAMPLER_3D");
    WriteWords(block, GetOffset(), &value, 1);
}

void ShaderParameter::SetFloat(ShaderValueBlock& block, float value) const
{
    Require(GetType() == Shader::QE_FLOAT, "GetType() == Shader::QE_FLOAT");
    WriteWords(block, GetOffset(), &value, 1);
}

void ShaderParameter::SetVec2(ShaderValueBlock& block, const glm::vec2& value) const
{
    Require(GetType() == Shader::QE_FLOAT_VEC2, "GetType() == Shader::QE_FLOAT_VEC2");
    WriteWords(block, GetOffset(), glm::value_ptr(value), 2);
}

void ShaderParameter::SetVec3(ShaderValueBlock& block, const glm::vec3& value) const
{
    Require(GetType() == Shader::QE_FLOAT_VEC3, "GetType() == Shader::QE_FLOAT_VEC3");
    WriteWords(block, GetOffset(), glm::value_ptr(value), 3);
}

void ShaderParameter::SetVec4(ShaderValueBlock& block, const glm::vec4& value) const
{
    Require(GetType() == Shader::QE_FLOAT_VEC4, "GetType() == Shader::QE_FLOAT_VEC4");
    WriteWords(block, GetOffset(), glm::value_ptr(value), 4);
}

void ShaderParameter::SetMat3(ShaderValueBlock& block, const glm::mat3& value) const
{
    Require(GetType() == Shader::QE_FLOAT_MAT3, "GetType() == Shader::QE_FLOAT_MAT3");
    WriteWords(block, GetOffset(), glm::value_ptr(value), 9);
}

void ShaderParameter::SetMat4(ShaderValueBlock& block, const glm::mat4& value) const
{
    Require(GetType() == Shader::QE_FLOAT_MAT4, "GetType() == Shader::QE_FLOAT_MAT4");
    WriteWords(block, GetOffset(), glm::value_ptr(value), 16);
}

void ShaderParameter::Apply(const ShaderValueBlock& material, const ShaderValueBlock& globals) const
{
    const ShaderValueBlock& source = IsGlobal() ? globals : material;
    const uint32_t components = ComponentCount(type);
    if (location == -1 || components == 0 || size_t(GetOffset()) + components > source.size())
        return;
    auto& gl = OpenGL::Get();
    const uint32_t* words = source.data() + GetOffset();
    const auto* ints = reinterpret_cast<const GLint*>(words);
    const auto* floats = reinterpret_cast<const GLfloat*>(words);
    switch (type)
    {
    case Shader::QE_INT:
    case Shader::QE_SAMPLER_2D:
    case Shader::QE_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
        gl.Uniform1iv(location, 1, ints);
        break;
    case Shader::QE_FLOAT:
        gl.Uniform1fv(location, 1, floats);
        break;
    case Shader::QE_FLOAT_VEC2:
        gl.Uniform2fv(location, 1, floats);
        break;
    case Shader::QE_FLOAT_VEC3:
        gl.Uniform3fv(location, 1, floats);
        break;
    case Shader::QE_FLOAT_VEC4:
        gl.Uniform4fv(location, 1, floats);
        break;
    case Shader::QE_FLOAT_MAT3:
        gl.UniformMatrix3fv(location, 1, GL_FALSE, floats);
        break;
    case Shader::QE_FLOAT_MAT4:
        gl.UniformMatrix4fv(location, 1, GL_FALSE, floats);
        break;
    default:
        break;
    }
}

void ShaderParameter::ParseValue(const pugi::xml_node& element, ShaderValueBlock& block) const
{
    const std::string kind = element.attribute("type").as_string();
    const Qe::ParameterReader value(element.attribute("value").as_string());
    const uint32_t offset = GetOffset();
    if (kind == "int" || kind == "sampler2D" || kind == "sampler3D" || kind == "samplerCube")
    {
        int number = 0;
        value.Parse(number);
        const int32_t word = number;
        WriteWords(block, offset, &word, 1);
    }
    else if (kind == "float")
    {
        float number = 0.0f;
        value.Parse(number);
        WriteWords(block, offset, &number, 1);
    }
    else if (kind == "vec2")
    {
        glm::vec2 v(0.0f);
        value.Parse(v);
        WriteWords(block, offset, glm::value_ptr(v), 2);
    }
    else if (kind == "vec3")
    {
        glm::vec3 v(0.0f);
        value.Parse(v);
        WriteWords(block, offset, glm::value_ptr(v), 3);
    }
    else if (kind == "vec4")
    {
        glm::vec4 v(0.0f);
        value.Parse(v);
        WriteWords(block, offset, glm::value_ptr(v), 4);
    }
    else if (kind == "mat3")
    {
        glm::mat3 m(0.0f);
        value.Parse(m);
        WriteWords(block, offset, glm::value_ptr(m), 9);
    }
    else if (kind == "mat4")
    {
        glm::mat4 m(0.0f);
        value.Parse(m);
        WriteWords(block, offset, glm::value_ptr(m), 16);
    }
}
