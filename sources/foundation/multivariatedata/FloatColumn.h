#pragma once
#include "foundation/multivariatedata/Column.h"

#include <limits>
#include <map>
#include <string>

namespace MVD
{
// A column of floats. A text that is not a plain decimal number (sign, digits, at most
// one point followed by at least one digit) is stored as the missing marker, the lowest
// float, and leaves the range alone.
//
//   auto c = std::make_shared<MVD::FloatColumn>("Volume");
//   c->AddValue("7", "2.5");  // GetMin() == GetMax() == 2.5f
//   c->AddValue("8", "1e5");  // stored as kMissing, range unchanged
class FloatColumn final : public Column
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
    float GetMax() const override { return m_values.empty() ? 0.0f : m_max; }
    float GetMin() const override { return m_values.empty() ? 0.0f : m_min; }
    const std::map<std::string, int>& GetCategories() const override { return m_categories; }
    void Clear() override;

    // The cells in key order (byte-wise string order: "10" comes before "2").
    const std::map<std::string, float>& GetValues() const { return m_values; }

private:
    std::map<std::string, float> m_values;
    float m_max = std::numeric_limits<float>::lowest();
    float m_min = std::numeric_limits<float>::max();
    // Only text columns have categories.
    std::map<std::string, int> m_categories;
};
} // namespace MVD
