#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text forms of setting values in the configuration files. Writing gives the
// one form of each type: bool "True"/"False", int in decimal, float as "%f",
// vectors, quaternions (w first) and matrices (column after column) as "%f"
// numbers joined by one space, strings unchanged.
//
// Reading is strict, because the files come from outside: a number must be the
// whole text (blanks around it allowed), fit its type and be finite; a vector
// needs at least as many numbers as it has components (more are ignored). Text
// that does not qualify yields nothing, so the caller can report it and fall
// back to the default. Bool texts other than "True", "False", "1" and "0" are
// the one exception: they are reported through the assertion facility and read
// as false.
namespace ConfigValueText
{
std::string Format(bool value);
std::string Format(int32_t value);
std::string Format(float value);
std::string Format(const glm::vec2& value);
std::string Format(const glm::vec3& value);
std::string Format(const glm::vec4& value);
std::string Format(const glm::quat& value);
std::string Format(const glm::mat3& value);
std::string Format(const glm::mat4& value);
inline std::string Format(const std::string& value)
{
    return value;
}

// `name` only serves the report of a bad bool text; the text is masked there
// when the name marks a secret.
bool ParseBool(std::string_view text, std::string_view name);
std::optional<int32_t> ParseInt(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<glm::vec2> ParseVec2(std::string_view text);
std::optional<glm::vec3> ParseVec3(std::string_view text);
std::optional<glm::vec4> ParseVec4(std::string_view text);
std::optional<glm::quat> ParseQuat(std::string_view text);
std::optional<glm::mat3> ParseMat3(std::string_view text);
std::optional<glm::mat4> ParseMat4(std::string_view text);

// True when the variable's name says that it holds a secret (a password, token,
// key or secret): its value must never reach the log.
bool IsSecretName(std::string_view name);
} // namespace ConfigValueText
