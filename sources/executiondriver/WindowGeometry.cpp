#include "executiondriver/WindowGeometryDetail.h"

#include <cmath>

namespace WindowGeometry
{
glm::ivec2 DpiOf(glm::ivec2 modePixels, glm::ivec2 physicalMm)
{
    glm::ivec2 dpi(96, 96);
    // Single precision, as the window sizes derived from it have always been.
    for (int axis = 0; axis < 2; ++axis)
        if (physicalMm[axis] > 0)
            dpi[axis] = int(std::round(25.4f / float(physicalMm[axis]) * float(modePixels[axis])));
    return dpi;
}

glm::ivec2 ApplicationDpi(glm::ivec2 dpi)
{
    return glm::ivec2(dpi.x * 72 / 95, dpi.y * 72 / 95);
}

glm::ivec2 WindowSize(int dpiX)
{
    return glm::ivec2(int(float(dpiX) * 12.5f), int(float(dpiX) * 8.333333f));
}
} // namespace WindowGeometry
