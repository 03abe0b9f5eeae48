#include "sharedconstants/LabelPalette.h"

#include <cstdint>
#include <iomanip>
#include <sstream>

const std::array<int, 24> LabelPaletteRed = {255, 127, 0,   127, 255, 111, 63,  207,
                                             255, 127, 127, 255, 255, 0,   0,   255,
                                             255, 63,  63,  255, 223, 127, 159, 255};
const std::array<int, 24> LabelPaletteGreen = {0,   255, 255, 0,   111, 255, 207, 63,
                                               191, 255, 191, 127, 191, 255, 63,  0,
                                               255, 255, 63,  63,  255, 255, 127, 127};
const std::array<int, 24> LabelPaletteBlue = {0,   0,   255, 255, 63,  63,  255, 255,
                                              127, 127, 255, 255, 0,   63,  255, 191,
                                              63,  159, 255, 159, 127, 223, 255, 159};

namespace
{
// Each table reduces the label by its own length.
template <size_t N> int Entry(const std::array<int, N>& table, int label)
{
    return table[size_t(uint64_t(int64_t(label)) % uint64_t(N))];
}
} // namespace

glm::ivec3 GetLabelColorInt(int label)
{
    return glm::ivec3(Entry(LabelPaletteRed, label), Entry(LabelPaletteGreen, label),
                      Entry(LabelPaletteBlue, label));
}

glm::ivec4 GetLabelColorIntRGBA(int label)
{
    return glm::ivec4(GetLabelColorInt(label), 255);
}

glm::vec3 GetLabelColor(int label)
{
    return glm::vec3(GetLabelColorInt(label));
}

glm::vec4 GetLabelColorRGBA(int label)
{
    return glm::vec4(GetLabelColor(label), 255.0f);
}

std::string GetLabelColorHexString(int label)
{
    const glm::ivec4 c = GetLabelColorIntRGBA(label);
    std::ostringstream out;
    out << std::hex << std::right << std::setfill('0');
    for (int i = 0; i < 4; ++i)
    {
        out << std::setw(2) << c[i];
    }
    return out.str();
}
