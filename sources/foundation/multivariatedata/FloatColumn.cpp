#include "foundation/multivariatedata/FloatColumn.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace MVD
{
namespace
{
// An optional sign, digits, and at most one point, which must be followed by a digit:
// "2.5", ".5" and "+3" are numbers, "5." and "1e5" are not.
bool IsPlainDecimal(const std::string& text)
{
    size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const auto digits = [&]
    {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    const size_t whole = digits();
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        return digits() > 0 && at == text.size();
    }
    return whole > 0 && at == text.size();
}
} // namespace

int FloatColumn::GetValue(const std::string& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end())
        throw std::out_of_range("Value not found");
    const double truncated = std::trunc(double(it->second));
    if (!(truncated >= double(std::numeric_limits<int>::min()) &&
          truncated <= double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::min();
    return int(truncated);
}

void FloatColumn::AddValue(const std::string& key, const std::string& text)
{
    float value = kMissing;
    if (IsPlainDecimal(text))
    {
        // from_chars reads the point whatever the process's locale is; it takes no plus.
        const char* first = text.data() + (text[0] == '+' ? 1 : 0);
        const std::from_chars_result read =
            std::from_chars(first, text.data() + text.size(), value);
        if (read.ec == std::errc::result_out_of_range)
        {
            // Too small a number reads as zero; only one beyond the range fails.
            if (text.find_first_of("123456789") < text.find('.'))
                throw std::out_of_range("stof argument out of range");
            value = 0.0f;
        }
        if (value >= m_max)
            m_max = value;
        if (value <= m_min)
            m_min = value;
    }
    m_values[key] = value;
}

void FloatColumn::Clear()
{
    m_values.clear();
    m_categories.clear();
    m_max = std::numeric_limits<float>::lowest();
    m_min = std::numeric_limits<float>::max();
}
} // namespace MVD
