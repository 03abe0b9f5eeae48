#include "toolchain/DefaultColors.h"

namespace
{
glm::vec4 Rgba8(float r, float g, float b)
{
    return glm::vec4(r, g, b, 255.0f) / 255.0f;
}
} // namespace

const std::vector<std::string> DefaultColorNames = {"Red",  "Orange", "Yellow", "Green",
                                                    "Cyan", "Blue",   "Violet"};
const std::vector<glm::vec4> DefaultColors = {
    Rgba8(200, 10, 10), Rgba8(215, 120, 60), Rgba8(200, 200, 10), Rgba8(40, 160, 40),
    Rgba8(0, 150, 200), Rgba8(30, 30, 150),  Rgba8(140, 80, 215)};
