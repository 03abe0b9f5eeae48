#include "qeframework/qeutils/ParameterReader.h"

#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace Qe
{
namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
        {
            ++i;
        }
        if (i > start)
        {
            tokens.push_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

// Settings files are written in C notation: the decimal point is "." even when
// the host has switched the process to a locale that writes ",".
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// atof, in the C locale, narrowed to float (values beyond the float range
// become infinite rather than undefined).
float ToFloat(const char* text)
{
    const locale_t locale = CLocale();
    const double value = locale ? strtod_l(text, nullptr, locale) : std::strtod(text, nullptr);
    if (std::isfinite(value) && std::fabs(value) > double(FLT_MAX))
    {
        return value > 0 ? INFINITY : -INFINITY;
    }
    return static_cast<float>(value);
}

std::string FormatFloat(float value)
{
    // As printf "%f" in the C locale, whatever the process locale.
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The first count components of text as floats.
std::vector<float> Components(const std::string& text, size_t count)
{
    const std::vector<std::string> tokens = Tokens(text);
    if (tokens.size() < count)
    {
        VE_LOG_ERROR(
            "Parameter \"%s\" has %zu values where %zu are expected; the missing ones are 0",
            text.c_str(), tokens.size(), count);
    }
    std::vector<float> values(count, 0.0f);
    for (size_t i = 0; i < count && i < tokens.size(); ++i)
    {
        values[i] = ToFloat(tokens[i].c_str());
    }
    return values;
}

std::string Join(const float* values, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            text += ' ';
        }
        text += FormatFloat(values[i]);
    }
    return text;
}

template <int N> void ParseVector(const std::string& text, glm::vec<N, float, glm::defaultp>& out)
{
    const std::vector<float> values = Components(text, N);
    for (int i = 0; i < N; ++i)
    {
        out[i] = values[i];
    }
}

template <int N>
void ParseMatrix(const std::string& text, glm::mat<N, N, float, glm::defaultp>& out)
{
    const std::vector<float> values = Components(text, N * N);
    for (int column = 0; column < N; ++column)
    {
        for (int row = 0; row < N; ++row)
        {
            out[column][row] = values[column * N + row];
        }
    }
}

template <int N> std::string VectorText(const glm::vec<N, float, glm::defaultp>& value)
{
    float values[N];
    for (int i = 0; i < N; ++i)
    {
        values[i] = value[i];
    }
    return Join(values, N);
}

template <int N> std::string MatrixText(const glm::mat<N, N, float, glm::defaultp>& value)
{
    float values[N * N];
    for (int column = 0; column < N; ++column)
    {
        for (int row = 0; row < N; ++row)
        {
            values[column * N + row] = value[column][row];
        }
    }
    return Join(values, N * N);
}
} // namespace

size_t ParameterReader::CountElements() const
{
    return Tokens(m_string).size();
}

template <> void ParameterReader::Parse<int>(int& out) const
{
    // atoi, with numbers beyond 32 bits held at the limit instead of undefined.
    const long long value = std::strtoll(m_string.c_str(), nullptr, 10);
    if (value > INT_MAX)
    {
        out = INT_MAX;
    }
    else if (value < INT_MIN)
    {
        out = INT_MIN;
    }
    else
    {
        out = static_cast<int>(value);
    }
}

template <> void ParameterReader::Parse<float>(float& out) const
{
    out = ToFloat(m_string.c_str());
}

template <> void ParameterReader::Parse<bool>(bool& out) const
{
    VEASSERT(false || strcmp(m_string.c_str(), "True") == 0 ||
                 strcmp(m_string.c_str(), "False") == 0 || strcmp(m_string.c_str(), "0") == 0 ||
                 strcmp(m_string.c_str(), "1") == 0,
             "Wrong string value for Bool variable. Got %s, expected \"True\" or \"False\"",
             m_string.c_str());
    out = m_string == "True" || m_string == "1";
}

template <> void ParameterReader::Parse<std::string>(std::string& out) const
{
    out = m_string;
}

template <> void ParameterReader::Parse<glm::vec2>(glm::vec2& out) const
{
    ParseVector<2>(m_string, out);
}

template <> void ParameterReader::Parse<glm::vec3>(glm::vec3& out) const
{
    ParseVector<3>(m_string, out);
}

template <> void ParameterReader::Parse<glm::vec4>(glm::vec4& out) const
{
    ParseVector<4>(m_string, out);
}

template <> void ParameterReader::Parse<glm::quat>(glm::quat& out) const
{
    const std::vector<float> values = Components(m_string, 4);
    out.w = values[0];
    out.x = values[1];
    out.y = values[2];
    out.z = values[3];
}

template <> void ParameterReader::Parse<glm::mat3>(glm::mat3& out) const
{
    ParseMatrix<3>(m_string, out);
}

template <> void ParameterReader::Parse<glm::mat4>(glm::mat4& out) const
{
    ParseMatrix<4>(m_string, out);
}

template <> std::string ParameterReader::ToString<int>(const int& value)
{
    return std::to_string(value);
}

template <> std::string ParameterReader::ToString<float>(const float& value)
{
    return FormatFloat(value);
}

template <> std::string ParameterReader::ToString<bool>(const bool& value)
{
    return value ? "True" : "False";
}

template <> std::string ParameterReader::ToString<std::string>(const std::string& value)
{
    return value;
}

template <> std::string ParameterReader::ToString<glm::vec2>(const glm::vec2& value)
{
    return VectorText<2>(value);
}

template <> std::string ParameterReader::ToString<glm::vec3>(const glm::vec3& value)
{
    return VectorText<3>(value);
}

template <> std::string ParameterReader::ToString<glm::vec4>(const glm::vec4& value)
{
    return VectorText<4>(value);
}

template <> std::string ParameterReader::ToString<glm::quat>(const glm::quat& value)
{
    const float values[4] = {value.w, value.x, value.y, value.z};
    return Join(values, 4);
}

template <> std::string ParameterReader::ToString<glm::mat3>(const glm::mat3& value)
{
    return MatrixText<3>(value);
}

template <> std::string ParameterReader::ToString<glm::mat4>(const glm::mat4& value)
{
    return MatrixText<4>(value);
}
} // namespace Qe
