#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

// Whole number fields of skeleton files, read as the C locale writes them whatever the
// process locale: true only when the field is one number and nothing else.
namespace SkeletonFiles::Numbers
{
inline std::string_view WithoutPlus(std::string_view field)
{
    if (field.size() > 1 && field[0] == '+' && field[1] != '-')
        field.remove_prefix(1);
    return field;
}

template <typename Integer> bool ReadInteger(std::string_view field, Integer& value)
{
    field = WithoutPlus(field);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return !field.empty() && error == std::errc() && end == field.data() + field.size();
}

// Decimal and exponent forms; infinities and NaN are refused.
inline bool ReadFinite(std::string_view field, double& value)
{
    field = WithoutPlus(field);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value,
                                              std::chars_format::general);
    return !field.empty() && error == std::errc() && end == field.data() + field.size() &&
           std::isfinite(value);
}
} // namespace SkeletonFiles::Numbers
