#include "configsettings/detail/ConfigValueText.h"

#include "qeframework/qeassert/VeAssert.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ConfigValueText
{
namespace
{
constexpr std::string_view kBlanks = " \t\n\r\v\f";

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
    {
        return {};
    }
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string FormatFloat(float value)
{
    // "%f" of the largest float needs 47 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", double(value));
    return buffer;
}

template <size_t N> std::string Join(const std::array<float, N>& values)
{
    std::string text;
    for (size_t i = 0; i < N; ++i)
    {
        if (i > 0)
        {
            text += ' ';
        }
        text += FormatFloat(values[i]);
    }
    return text;
}

// One number that is the whole token, finite and within float range.
std::optional<float> ParseFloatToken(std::string_view token)
{
    if (token.empty() || token.size() > 512)
    {
        return std::nullopt;
    }
    const std::string copy(token);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) ||
        std::fabs(value) > double(FLT_MAX))
    {
        return std::nullopt;
    }
    return float(value);
}

// The first N white-space separated numbers of the text; words after them are ignored.
template <size_t N> std::optional<std::array<float, N>> ParseFloats(std::string_view text)
{
    std::array<float, N> values{};
    size_t pos = 0;
    for (size_t i = 0; i < N; ++i)
    {
        const size_t begin = text.find_first_not_of(kBlanks, pos);
        if (begin == std::string_view::npos)
        {
            return std::nullopt;
        }
        size_t end = text.find_first_of(kBlanks, begin);
        if (end == std::string_view::npos)
        {
            end = text.size();
        }
        const auto value = ParseFloatToken(text.substr(begin, end - begin));
        if (!value)
        {
            return std::nullopt;
        }
        values[i] = *value;
        pos = end;
    }
    return values;
}

template <typename Vec, size_t N> std::array<float, N> ToArray(const Vec& v)
{
    std::array<float, N> values{};
    for (size_t i = 0; i < N; ++i)
    {
        values[i] = v[typename Vec::length_type(i)];
    }
    return values;
}

template <typename Mat, size_t C, size_t R> std::array<float, C * R> MatrixToArray(const Mat& m)
{
    std::array<float, C * R> values{};
    for (size_t c = 0; c < C; ++c)
    {
        for (size_t r = 0; r < R; ++r)
        {
            values[c * R + r] = m[typename Mat::length_type(c)][typename Mat::length_type(r)];
        }
    }
    return values;
}

template <typename Mat, size_t C, size_t R> std::optional<Mat> ParseMatrix(std::string_view text)
{
    const auto values = ParseFloats<C * R>(text);
    if (!values)
    {
        return std::nullopt;
    }
    Mat m(0.0f);
    for (size_t c = 0; c < C; ++c)
    {
        for (size_t r = 0; r < R; ++r)
        {
            m[typename Mat::length_type(c)][typename Mat::length_type(r)] = (*values)[c * R + r];
        }
    }
    return m;
}

// A bad bool text may be anything a file holds: keep the report short.
std::string ShownText(std::string_view text, std::string_view name)
{
    if (IsSecretName(name))
    {
        return "***";
    }
    constexpr size_t kShown = 64;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}
} // namespace

std::string Format(bool value)
{
    return value ? "True" : "False";
}

std::string Format(int32_t value)
{
    return std::to_string(value);
}

std::string Format(float value)
{
    return FormatFloat(value);
}

std::string Format(const glm::vec2& value)
{
    return Join(ToArray<glm::vec2, 2>(value));
}

std::string Format(const glm::vec3& value)
{
    return Join(ToArray<glm::vec3, 3>(value));
}

std::string Format(const glm::vec4& value)
{
    return Join(ToArray<glm::vec4, 4>(value));
}

std::string Format(const glm::quat& value)
{
    return Join(std::array<float, 4>{value.w, value.x, value.y, value.z});
}

std::string Format(const glm::mat3& value)
{
    return Join(MatrixToArray<glm::mat3, 3, 3>(value));
}

std::string Format(const glm::mat4& value)
{
    return Join(MatrixToArray<glm::mat4, 4, 4>(value));
}

bool ParseBool(std::string_view text, std::string_view name)
{
    const bool known = text == "True" || text == "False" || text == "0" || text == "1";
    if (!known)
    {
        const std::string shown = ShownText(text, name);
        VEASSERT(known,
                 "Wrong string value for Bool variable. Got %s, expected \"True\" or \"False\"",
                 shown.c_str());
    }
    return text == "True" || text == "1";
}

std::optional<int32_t> ParseInt(std::string_view text)
{
    const std::string_view number = Trim(text);
    if (number.empty() || number.size() > 32)
    {
        return std::nullopt;
    }
    const std::string copy(number);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    if (end != copy.c_str() + copy.size() || errno == ERANGE ||
        value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    {
        return std::nullopt;
    }
    return int32_t(value);
}

std::optional<float> ParseFloat(std::string_view text)
{
    return ParseFloatToken(Trim(text));
}

std::optional<glm::vec2> ParseVec2(std::string_view text)
{
    const auto v = ParseFloats<2>(text);
    return v ? std::optional<glm::vec2>(glm::vec2((*v)[0], (*v)[1])) : std::nullopt;
}

std::optional<glm::vec3> ParseVec3(std::string_view text)
{
    const auto v = ParseFloats<3>(text);
    return v ? std::optional<glm::vec3>(glm::vec3((*v)[0], (*v)[1], (*v)[2])) : std::nullopt;
}

std::optional<glm::vec4> ParseVec4(std::string_view text)
{
    const auto v = ParseFloats<4>(text);
    return v ? std::optional<glm::vec4>(glm::vec4((*v)[0], (*v)[1], (*v)[2], (*v)[3]))
             : std::nullopt;
}

std::optional<glm::quat> ParseQuat(std::string_view text)
{
    const auto v = ParseFloats<4>(text);
    // glm::quat's constructor takes w first.
    return v ? std::optional<glm::quat>(glm::quat((*v)[0], (*v)[1], (*v)[2], (*v)[3]))
             : std::nullopt;
}

std::optional<glm::mat3> ParseMat3(std::string_view text)
{
    return ParseMatrix<glm::mat3, 3, 3>(text);
}

std::optional<glm::mat4> ParseMat4(std::string_view text)
{
    return ParseMatrix<glm::mat4, 4, 4>(text);
}

bool IsSecretName(std::string_view name)
{
    // Names are camelCase (a few with '.', '_' or capitals): look at each word.
    static constexpr std::string_view kSecretWords[] = {
        "password", "passwd", "pwd",   "passphrase", "token",      "secret",
        "key",      "apikey", "creds", "credential", "credentials"};
    auto isSecretWord = [](const std::string& word)
    {
        for (std::string_view secret : kSecretWords)
        {
            if (word == secret)
            {
                return true;
            }
        }
        return false;
    };
    std::string word;
    for (size_t i = 0; i <= name.size(); ++i)
    {
        const char c = i < name.size() ? name[i] : '\0';
        const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
        const bool previousLower =
            i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])) != 0;
        const bool separator = c == '\0' || !std::isalpha(static_cast<unsigned char>(c));
        if (separator || (upper && previousLower))
        {
            if (isSecretWord(word))
            {
                return true;
            }
            word.clear();
        }
        if (!separator)
        {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return false;
}
} // namespace ConfigValueText
