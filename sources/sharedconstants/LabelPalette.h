#pragma once
#include "common/VeApi.h"

#include <array>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>

// The 24 fixed colours that give every integer label (mask ids, mesh labels, skeleton
// components, counting colours, scatter-plot categories) a distinct colour that is the same
// in every session. Entry i is (LabelPaletteRed[i], LabelPaletteGreen[i],
// LabelPaletteBlue[i]), each 0 to 255.
VE_API extern const std::array<int, 24> LabelPaletteRed;
VE_API extern const std::array<int, 24> LabelPaletteGreen;
VE_API extern const std::array<int, 24> LabelPaletteBlue;

// The colour of a label. Any int is a label: it is taken as an unsigned 64-bit number (so
// -1 is 2^64 - 1) and reduced modulo 24, so 24 repeats 0 and -1 gives entry 15.
//
//   GetLabelColorInt(25);        // (127, 255, 0)
//   GetLabelColorHexString(14);  // "003fffff"

// Components as floats from 0 to 255 (not normalised).
VE_API glm::vec3 GetLabelColor(int label);
// The same with 255 as alpha.
VE_API glm::vec4 GetLabelColorRGBA(int label);
VE_API glm::ivec3 GetLabelColorInt(int label);
VE_API glm::ivec4 GetLabelColorIntRGBA(int label);
// Eight lower-case hex digits: red, green, blue, then "ff".
VE_API std::string GetLabelColorHexString(int label);
