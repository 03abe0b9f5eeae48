#pragma once
#include <glm/fwd.hpp>

#include <cstddef>
#include <string>
#include <utility>

namespace Qe
{
// Typed values to and from the text of the settings files (config values,
// material parameters, render schemes, tool constants).
//
// Numbers are in C notation whatever the process locale is; booleans are
// "True" or "False"; vectors, quaternions and matrices are their components
// separated by white space: quaternions w x y z, matrices column by column.
// Parse accepts what ToString writes, up to the six decimals of "%f".
//
// Supported types: int, float, bool, std::string, glm::vec2, vec3, vec4, quat,
// mat3 and mat4.
class ParameterReader
{
public:
    explicit ParameterReader(std::string text) : m_string(std::move(text)) {}

    // int and float take the longest valid number at the start (after white
    // space), or 0; ints beyond 32 bits stop at the nearest 32-bit limit. A
    // bool must be exactly "True", "False", "1" or "0"; anything else fails a
    // VEASSERT and reads as false. Composite values take their components from
    // the first tokens and ignore the rest; missing components read as 0 and
    // are reported as an error in the log.
    template <typename T> void Parse(T& out) const;

    // The number of white-space-separated tokens.
    size_t CountElements() const;

    // int as decimal digits, float as "%f", bool as "True" or "False";
    // composite values as their components in "%f", joined by single spaces.
    template <typename T> static std::string ToString(const T& value);

private:
    std::string m_string;
};

template <> void ParameterReader::Parse<int>(int& out) const;
template <> void ParameterReader::Parse<float>(float& out) const;
template <> void ParameterReader::Parse<bool>(bool& out) const;
template <> void ParameterReader::Parse<std::string>(std::string& out) const;
template <> void ParameterReader::Parse<glm::vec2>(glm::vec2& out) const;
template <> void ParameterReader::Parse<glm::vec3>(glm::vec3& out) const;
template <> void ParameterReader::Parse<glm::vec4>(glm::vec4& out) const;
template <> void ParameterReader::Parse<glm::quat>(glm::quat& out) const;
template <> void ParameterReader::Parse<glm::mat3>(glm::mat3& out) const;
template <> void ParameterReader::Parse<glm::mat4>(glm::mat4& out) const;

template <> std::string ParameterReader::ToString<int>(const int& value);
template <> std::string ParameterReader::ToString<float>(const float& value);
template <> std::string ParameterReader::ToString<bool>(const bool& value);
template <> std::string ParameterReader::ToString<std::string>(const std::string& value);
template <> std::string ParameterReader::ToString<glm::vec2>(const glm::vec2& value);
template <> std::string ParameterReader::ToString<glm::vec3>(const glm::vec3& value);
template <> std::string ParameterReader::ToString<glm::vec4>(const glm::vec4& value);
template <> std::string ParameterReader::ToString<glm::quat>(const glm::quat& value);
template <> std::string ParameterReader::ToString<glm::mat3>(const glm::mat3& value);
template <> std::string ParameterReader::ToString<glm::mat4>(const glm::mat4& value);
} // namespace Qe
