#pragma once
#include "common/VeApi.h"
#include "sharedconstants/LabelPalette.h"

#include <array>
#include <glm/glm.hpp>
#include <string>

// Constant tables shared across the application, defined once and never changed: the
// seven named annotation colours, the 24-entry label palette (LabelPalette.h), and the
// fixed 30-degree tilt about x that menu components multiply onto pose matrices.

// "Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet".
VE_API extern const std::array<std::string, 7> AnnotationColorNames;
// The same seven as RGBA, each 8-bit component divided by 255.
VE_API extern const std::array<glm::vec4, 7> AnnotationColors;

// 30 degrees about x as columns (1,0,0,0), (0,c,-s,0), (0,s,c,0), (0,0,0,0): the fourth
// column is zero, so it turns directions and drops translation.
VE_API extern const glm::mat4 TiltMatrix4;
VE_API extern const glm::mat3 TiltMatrix3;
