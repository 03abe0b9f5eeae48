#pragma once
#include <optional>
#include <string>

// Metres per unit for a length unit as projects store it ("nm", "mm", "cm", "m", the
// micrometre with the micro sign in Greek mu, in UTF-8 or in Latin-1, and the Ångström
// with the letter or the sign); none for an empty text (a project counted in voxels) or
// a unit it does not know.
std::optional<double> MetresPerLengthUnit(const std::string& unit);
