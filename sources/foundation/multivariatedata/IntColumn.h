#pragma once
#include "common/VeApi.h"
#include "foundation/multivariatedata/CellMap.h"
#include "foundation/multivariatedata/Column.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace MVD
{
// A column of 32-bit integers. A text that is not an optional sign and digits is stored
// as the missing marker, the lowest int, and leaves the range alone.
//
//   auto c = std::make_shared<MVD::IntColumn>("Label");
//   c->AddValue("0", "-12");  // stored as -12
//   c->AddValue("1", "7.0");  // stored as kMissing
class VE_API IntColumn final : public Column
{
public:
    static constexpr int32_t kMissing = std::numeric_limits<int32_t>::min();

    IntColumn() = default;
    explicit IntColumn(const std::string& name) { m_name = name; }

    int GetType() const override { return ColumnType::Int; }
    int GetValue(const std::string& key) const override { return m_values.at(key); }
    // std::out_of_range ("stoi argument out of range") beyond the int32 range; the
    // column is then unchanged.
    void AddValue(const std::string& key, const std::string& text) override;
    void AddRowValue(uint64_t row, std::string_view text) override;
    void Reserve(uint64_t rows) override { m_values.Reserve(rows); }
    size_t GetSize() const override { return m_values.size(); }
    float GetMax() const override { return m_values.empty() ? 0.0f : m_max; }
    float GetMin() const override { return m_values.empty() ? 0.0f : m_min; }
    const std::map<std::string, int>& GetCategories() const override { return m_categories; }
    void Clear() override;

    const CellMap<int32_t>& GetValues() const { return m_values; }
    void SetStored(uint64_t row, int32_t value) { m_values.SetRow(row, value); }
    void SetStoredRange(float min, float max);

private:
    int32_t Take(std::string_view text);

    CellMap<int32_t> m_values;
    float m_max = std::numeric_limits<float>::lowest();
    float m_min = std::numeric_limits<float>::max();
    std::map<std::string, int> m_categories;
};
} // namespace MVD
