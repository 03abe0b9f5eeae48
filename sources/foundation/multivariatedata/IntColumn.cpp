#include "foundation/multivariatedata/IntColumn.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace MVD
{
int32_t IntColumn::Take(std::string_view text)
{
    const size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == sign ||
        !std::all_of(text.begin() + sign, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kMissing;
    int32_t value = 0;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    if (std::from_chars(first, text.data() + text.size(), value).ec != std::errc())
        throw std::out_of_range("stoi argument out of range");
    m_max = std::max(m_max, float(value));
    m_min = std::min(m_min, float(value));
    return value;
}

void IntColumn::AddValue(const std::string& key, const std::string& text)
{
    m_values.Set(key, Take(text));
}

void IntColumn::AddRowValue(uint64_t row, std::string_view text)
{
    m_values.SetRow(row, Take(text));
}

void IntColumn::SetStoredRange(float min, float max)
{
    m_min = min;
    m_max = max;
}

void IntColumn::Clear()
{
    m_values.Clear();
    m_categories.clear();
    m_max = std::numeric_limits<float>::lowest();
    m_min = std::numeric_limits<float>::max();
}
} // namespace MVD
