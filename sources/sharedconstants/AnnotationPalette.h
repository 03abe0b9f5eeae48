#pragma once
#include "common/VeApi.h"

#include <array>
#include <glm/vec3.hpp>
#include <map>
#include <string>

// The annotation colour index and the tables that turn it into a name or a colour, shared
// by every manager that colours an annotation by index (counting points, traces, onion
// series, mesh-review markers), so that one index has one name and one colour everywhere.
//
// Indices: 0 "Red", 1 "Orange", 2 "Yellow", 3 "Green", 4 "Cyan", 5 "Blue", 6 "Violet"
// (the palette colours), 7 "Eraser", 8 "Unknown" (onion tracking only). The RGBA forms of
// the palette are AnnotationColors (SharedConstants.h); the label table is LabelPalette.h.
//
//   GetAnnotationColorIndex("Green");    // 3
//   GetAnnotationPointColor(3);          // (0, 240, 15)
//   GetOnionColorByValue({255, 127, 0}); // 1

// Name to index for the eight names "Red" ... "Eraser", compared byte for byte ("red" is
// not a name).
VE_API extern const std::map<std::string, int> AnnotationColorIds;
// The colours points are drawn with, 0-255 per component, for indices 0 to 6.
VE_API extern const std::array<glm::ivec3, 7> AnnotationPointColors;
// 0 "Red" to 6 "Violet", 7 "Eraser", 8 "Unknown".
VE_API extern const std::map<int, std::string> OnionColorNames;
// 0 to 6: the point colours.
VE_API extern const std::map<int, glm::ivec3> OnionColorValues;

// The name of 0 to 7 ("Eraser" for 7); "Error" for every other index, 8 included.
VE_API const char* GetAnnotationColorName(int index);
// The point colour of 0 to 6; (0, 0, 0) for every other index.
VE_API glm::ivec3 GetAnnotationPointColor(int index);
// The index of one of the eight names, -1 for any other text.
VE_API int GetAnnotationColorIndex(const std::string& name);

// The first index whose onion name is `name`, 8 when none is.
VE_API int GetOnionColorByName(const std::string& name);
// The first index whose onion colour equals `value` in all three components, 8 when none
// does.
VE_API int GetOnionColorByValue(const glm::ivec3& value);
// The onion name of an index, empty when it has none.
VE_API std::string GetOnionColorName(int index);
// The onion colour of an index, (0, 0, 0) when it has none (7 and 8 have names only).
VE_API glm::ivec3 GetOnionColorValue(int index);
