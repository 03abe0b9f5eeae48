#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

// The seven named colours menu handlers offer for their colour buttons, in this order:
// Red, Orange, Yellow, Green, Cyan, Blue, Violet (components 0 to 1).
VE_API extern const std::vector<std::string> DefaultColorNames;
VE_API extern const std::vector<glm::vec4> DefaultColors;
