#include "foundation/multivariatedata/StringColumn.h"

#include <cctype>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace MVD
{
int StringColumn::GetValue(const std::string& key) const
{
    const std::string& text = GetText(key);
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    int value = 0;
    const std::from_chars_result read =
        std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (read.ec == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stoi argument");
    if (read.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stoi argument out of range");
    return value;
}

uint32_t StringColumn::Intern(std::string_view text)
{
    const auto [it, added] = m_textIndex.try_emplace(std::string(text), uint32_t(m_texts.size()));
    if (added)
        m_texts.emplace_back(text);
    return it->second;
}

uint32_t StringColumn::Take(std::string_view text)
{
    const uint32_t index = Intern(text);
    const auto [category, added] = m_categories.try_emplace(m_texts[index], 0);
    if (!added)
        ++category->second;
    m_min = 0.0f;
    m_max = float(m_categories.size()) - 1.0f;
    return index;
}

void StringColumn::AddValue(const std::string& key, const std::string& text)
{
    m_values.Set(key, Take(text));
}

void StringColumn::AddRowValue(uint64_t row, std::string_view text)
{
    m_values.SetRow(row, Take(text));
}

void StringColumn::AddRows(uint64_t first, const std::vector<std::string_view>& texts,
                           const std::vector<uint32_t>& codes)
{
    if (codes.empty())
        return;
    // A text repeated k times in the stretch counts k - 1 repeats when it is new, k when
    // it came before: what k calls of AddRowValue count, at one look-up per text.
    std::vector<uint32_t> repeats(texts.size(), 0);
    for (const uint32_t code : codes)
        ++repeats[code];
    std::vector<uint32_t> index(texts.size(), 0);
    for (size_t t = 0; t < texts.size(); ++t)
    {
        if (repeats[t] == 0)
            continue;
        index[t] = Intern(texts[t]);
        const auto [category, added] = m_categories.try_emplace(m_texts[index[t]], 0);
        category->second += int(repeats[t]) - (added ? 1 : 0);
    }
    m_min = 0.0f;
    m_max = float(m_categories.size()) - 1.0f;
    for (size_t k = 0; k < codes.size(); ++k)
        m_values.SetRow(first + k, index[codes[k]]);
}

int StringColumn::GetCode(const std::string& text) const
{
    const auto it = m_categories.find(text);
    return it == m_categories.end() ? -1 : int(std::distance(m_categories.begin(), it));
}

void StringColumn::SetStoredRange(float min, float max)
{
    m_min = min;
    m_max = max;
}

void StringColumn::Clear()
{
    m_values.Clear();
    m_categories.clear();
    m_texts.clear();
    m_textIndex.clear();
    m_max = std::numeric_limits<float>::lowest();
    m_min = std::numeric_limits<float>::max();
}
} // namespace MVD
