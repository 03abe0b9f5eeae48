#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/CellMap.h"
#include "foundation/multivariatedata/Column.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace MVD
{
// A column of texts, each distinct text a category. The categories count repeats (0 at
// a text's first cell) and, in their key order, number the texts from 0: that number is
// a cell's code, and the range is 0 to the number of categories - 1.
//
//   auto c = std::make_shared<MVD::StringColumn>("Region");
//   c->AddValue("0", "b"); c->AddValue("1", "a"); c->AddValue("2", "b");
//   // categories {a: 0, b: 1}; code of "a" 0, of "b" 1; GetMax() == 1
class VE_API StringColumn final : public Column
{
public:
    StringColumn() = default;
    explicit StringColumn(const std::string& name) { m_name = name; }

    int GetType() const override { return ColumnType::String; }
    // The leading decimal number of the text (white space skipped, optional sign);
    // std::invalid_argument ("invalid stoi argument") when it starts with none,
    // std::out_of_range ("stoi argument out of range") beyond the int32 range.
    int GetValue(const std::string& key) const override;
    void AddValue(const std::string& key, const std::string& text) override;
    void AddRowValue(uint64_t row, std::string_view text) override;
    // AddRowValue for the rows first, first + 1, ... : row first + k takes texts[codes[k]].
    // The texts are distinct and listed in the order of their first row, as a reader that
    // gathered a stretch of rows on its own hands them over.
    void AddRows(uint64_t first, const std::vector<std::string_view>& texts,
                 const std::vector<uint32_t>& codes);
    void Reserve(uint64_t rows) override { m_values.Reserve(rows); }
    size_t GetSize() const override { return m_values.size(); }
    float GetMax() const override { return m_values.empty() ? 0.0f : m_max; }
    float GetMin() const override { return m_values.empty() ? 0.0f : m_min; }
    const std::map<std::string, int>& GetCategories() const override { return m_categories; }
    void Clear() override;

    // visit(std::string_view key, const std::string& text) in key order.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        m_values.ForEach([&](std::string_view key, uint32_t text) { visit(key, m_texts[text]); });
    }
    // The cells are the rows 0 to GetSize() - 1 (see CellMap::HoldsRowsOnly).
    bool HoldsRowsOnly() const { return m_values.HoldsRowsOnly(); }
    // visit(const std::string& text) for the rows in numeric order, for HoldsRowsOnly.
    template <typename Visit> void ForEachRow(Visit&& visit) const
    {
        m_values.ForEachRow([&](uint32_t text) { visit(m_texts[text]); });
    }
    // The text under the key; std::out_of_range ("Value not found") when none.
    const std::string& GetText(const std::string& key) const { return m_texts[m_values.at(key)]; }
    // The code of a text: its position among the categories, -1 for none of them.
    int GetCode(const std::string& text) const;

    // Cells, range and categories as stored, for reading a stored table back.
    void SetStored(uint64_t row, std::string_view text) { m_values.SetRow(row, Intern(text)); }
    void SetStoredRange(float min, float max);
    void SetStoredCategory(const std::string& text, int count) { m_categories[text] = count; }

private:
    uint32_t Take(std::string_view text);
    uint32_t Intern(std::string_view text);

    // Cells hold the index of their text in m_texts: a repeated text is kept once.
    CellMap<uint32_t> m_values;
    float m_max = std::numeric_limits<float>::lowest();
    float m_min = std::numeric_limits<float>::max();
    std::map<std::string, int> m_categories;
    std::vector<std::string> m_texts;
    std::unordered_map<std::string, uint32_t> m_textIndex;
};
} // namespace MVD
