#include "foundation/multivariatedata/FloatColumn.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace MVD
{
namespace
{
size_t SkipDigits(std::string_view text, size_t at)
{
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at;
}

// An optional sign, digits, at most one point, which must be followed by a digit, and
// an optional exponent: "2.5", ".5", "+3" and "1e-5" are numbers, "5." and "e5" are not.
// The exponent is read because tables written by programs use it for every very large
// or very small value; without it those cells were lost.
bool IsDecimal(std::string_view text, bool& hasExponent, bool& negativeExponent)
{
    size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t wholeEnd = SkipDigits(text, at);
    size_t mantissaEnd = wholeEnd;
    if (wholeEnd < text.size() && text[wholeEnd] == '.')
    {
        mantissaEnd = SkipDigits(text, wholeEnd + 1);
        if (mantissaEnd == wholeEnd + 1)
            return false;
    }
    else if (wholeEnd == at)
        return false;
    hasExponent =
        mantissaEnd < text.size() && (text[mantissaEnd] == 'e' || text[mantissaEnd] == 'E');
    if (!hasExponent)
        return mantissaEnd == text.size();
    at = mantissaEnd + 1;
    negativeExponent = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    const size_t end = SkipDigits(text, at);
    return end > at && end == text.size();
}
} // namespace

bool FloatColumn::IsNumber(std::string_view text)
{
    bool hasExponent = false;
    bool negativeExponent = false;
    return IsDecimal(text, hasExponent, negativeExponent);
}

float FloatColumn::Parse(std::string_view text)
{
    bool hasExponent = false;
    bool negativeExponent = false;
    if (!IsDecimal(text, hasExponent, negativeExponent))
        return kMissing;
    // from_chars reads the point whatever the process's locale is; it takes no plus.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(first, text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range)
    {
        // Beyond even a double: too large unless the exponent (or, without one, the
        // position of the first digit after the point) makes it tiny.
        const size_t point = text.find('.');
        const bool tiny = hasExponent ? negativeExponent : text.find_first_of("123456789") > point;
        if (!tiny)
            throw std::out_of_range("stof argument out of range");
        return 0.0f;
    }
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw std::out_of_range("stof argument out of range");
    return float(value);
}

int FloatColumn::GetValue(const std::string& key) const
{
    const double truncated = std::trunc(double(m_values.at(key)));
    if (!(truncated >= double(std::numeric_limits<int>::min()) &&
          truncated <= double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::min();
    return int(truncated);
}

float FloatColumn::Take(std::string_view text)
{
    const float value = Parse(text);
    if (value != kMissing)
    {
        if (value >= m_max)
            m_max = value;
        if (value <= m_min)
            m_min = value;
    }
    return value;
}

void FloatColumn::AddValue(const std::string& key, const std::string& text)
{
    m_values.Set(key, Take(text));
}

void FloatColumn::AddRowValue(uint64_t row, std::string_view text)
{
    m_values.SetRow(row, Take(text));
}

void FloatColumn::SetStoredRange(float min, float max)
{
    m_min = min;
    m_max = max;
}

void FloatColumn::Clear()
{
    m_values.Clear();
    m_categories.clear();
    m_max = std::numeric_limits<float>::lowest();
    m_min = std::numeric_limits<float>::max();
}
} // namespace MVD
