#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

// The pieces of comma-separated text files: lines, fields and whole-field
// numbers in C notation whatever the process locale is.
namespace TextFields
{
// The lines of a text, each ended by "\n" (a last line without one counts too), numbered
// from 1.
class LineReader
{
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool Next(std::string_view& line)
    {
        if (m_at >= m_text.size())
            return false;
        const size_t end = m_text.find('\n', m_at);
        const size_t stop = end == std::string_view::npos ? m_text.size() : end;
        line = m_text.substr(m_at, stop - m_at);
        m_at = stop + 1;
        ++m_number;
        return true;
    }
    int Number() const { return m_number; }

private:
    std::string_view m_text;
    size_t m_at = 0;
    int m_number = 0;
};

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

inline bool IsBlank(std::string_view line)
{
    return Trim(line).empty();
}

// The first `count` fields of the line split at each ','; missing fields are empty and
// what follows the last one is ignored.
inline void SplitFields(std::string_view line, std::string_view* fields, size_t count)
{
    for (size_t k = 0; k < count; ++k)
    {
        const size_t comma = line.find(',');
        fields[k] = line.substr(0, comma);
        line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    }
}

// A whole field (surrounding white space aside) as a decimal number of 32 bits.
inline bool ParseInteger(std::string_view field, int64_t& value)
{
    field = Trim(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    int32_t parsed = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), parsed);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return false;
    value = parsed;
    return true;
}

// A whole field as a finite float.
inline bool ParseFloat(std::string_view field, float& value)
{
    field = Trim(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), parsed);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
        !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
} // namespace TextFields
