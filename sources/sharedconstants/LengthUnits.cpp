#include "sharedconstants/LengthUnits.h"

#include <array>
#include <utility>

std::optional<double> MetresPerLengthUnit(const std::string& unit)
{
    static const std::array<std::pair<const char*, double>, 9> kUnits = {{
        {"nm", 1e-9},
        {"\xCE\xBCm", 1e-6}, // Greek mu
        {"\xC2\xB5m", 1e-6}, // micro sign, UTF-8
        {"\xB5m", 1e-6},     // micro sign, Latin-1
        {"mm", 1e-3},
        {"cm", 1e-2},
        {"m", 1.0},
        {"\xC3\x85", 1e-10},     // Å, the letter
        {"\xE2\x84\xAB", 1e-10}, // Å, the Ångström sign
    }};
    for (const auto& [name, metres] : kUnits)
        if (unit == name)
            return metres;
    return std::nullopt;
}
