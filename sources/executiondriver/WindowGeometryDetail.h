#pragma once
#include <glm/glm.hpp>

namespace WindowGeometry
{
// Dots per inch from a monitor's video mode (pixels) and physical size (mm), each
// axis rounded; 96 on an axis whose size is unknown (virtual displays report 0 mm).
glm::ivec2 DpiOf(glm::ivec2 modePixels, glm::ivec2 physicalMm);
// The resolution the application lays its panels out for: 72 / 95 of the monitor's.
glm::ivec2 ApplicationDpi(glm::ivec2 dpi);
// The window opened for a monitor of dpiX: 12.5 by 8.333333 inches of it.
glm::ivec2 WindowSize(int dpiX);
} // namespace WindowGeometry
