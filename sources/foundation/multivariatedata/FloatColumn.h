#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/CellMap.h"
#include "foundation/multivariatedata/Column.h"

#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace MVD
{
// A column of floats. A text that is not a decimal number (sign, digits, at most one
// point followed by at least one digit, and an optional exponent) is stored as the
// missing marker, the lowest float, and leaves the range alone.
//
//   auto c = std::make_shared<MVD::FloatColumn>("Volume");
//   c->AddValue("7", "2.5");  // GetMin() == GetMax() == 2.5f
//   c->AddValue("8", "n/a");  // stored as kMissing, range unchanged
class VE_API FloatColumn final : public Column
{
public:
    static constexpr float kMissing = std::numeric_limits<float>::lowest();

    FloatColumn() = default;
    explicit FloatColumn(const std::string& name) { m_name = name; }

    int GetType() const override { return ColumnType::Float; }
    // The stored float truncated toward zero; -2147483648 for one beyond the int range,
    // the missing marker among them.
    int GetValue(const std::string& key) const override;
    // std::out_of_range ("stof argument out of range") for a number beyond the float
    // range; the column is then unchanged.
    void AddValue(const std::string& key, const std::string& text) override;
    void AddRowValue(uint64_t row, std::string_view text) override;
    void Reserve(uint64_t rows) override { m_values.Reserve(rows); }
    size_t GetSize() const override { return m_values.size(); }
    float GetMax() const override { return m_values.empty() ? 0.0f : m_max; }
    float GetMin() const override { return m_values.empty() ? 0.0f : m_min; }
    const std::map<std::string, int>& GetCategories() const override { return m_categories; }
    void Clear() override;

    // The cells in key order (byte-wise string order: "10" comes before "2").
    const CellMap<float>& GetValues() const { return m_values; }
    // A cell and the range as stored, for reading a stored table back.
    void SetStored(uint64_t row, float value) { m_values.SetRow(row, value); }
    void SetStoredRange(float min, float max);

    // The number a cell text stands for, kMissing for one that is no number;
    // std::out_of_range for one beyond the float range.
    static float Parse(std::string_view text);
    // The text is a decimal number (Parse gives a value, or throws for its size).
    static bool IsNumber(std::string_view text);

private:
    float Take(std::string_view text);

    CellMap<float> m_values;
    float m_max = std::numeric_limits<float>::lowest();
    float m_min = std::numeric_limits<float>::max();
    // Only text columns have categories.
    std::map<std::string, int> m_categories;
};
} // namespace MVD
