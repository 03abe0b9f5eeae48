#include "ColorMaps.h"

#include "PerceptualMaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace
{
constexpr int kEntries = 256;
using Rgb = std::array<float, 3>;

// One column of the map's entries, the high end on top (row 0).
PvrWriter::Image Column(const std::function<Rgb(float)>& colour)
{
    PvrWriter::Image image;
    image.width = 1;
    image.height = kEntries;
    image.rgba.resize(kEntries * 4);
    for (int i = 0; i < kEntries; ++i)
    {
        const Rgb c = colour(float(i) / float(kEntries - 1));
        uint8_t* texel = &image.rgba[size_t(kEntries - 1 - i) * 4];
        for (int k = 0; k < 3; ++k)
            texel[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
        texel[3] = 255;
    }
    return image;
}

// A 256-entry table of rrggbb hex digits.
std::function<Rgb(float)> Table(const char* hex)
{
    return [hex](float x)
    {
        const int i = int(std::lround(x * float(kEntries - 1)));
        Rgb c{};
        for (int k = 0; k < 3; ++k)
        {
            const char digits[3] = {hex[i * 6 + k * 2], hex[i * 6 + k * 2 + 1], 0};
            c[k] = float(std::strtol(digits, nullptr, 16)) / 255.0f;
        }
        return c;
    };
}

// ImageJ's "Fire" table: 32 control points, linearly interpolated.
Rgb Fire(float x)
{
    static const int r[32] = {0,   0,   1,   25,  49,  73,  98,  122, 146, 162, 173,
                              184, 195, 207, 217, 229, 240, 252, 255, 255, 255, 255,
                              255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    static const int g[32] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                              0,   0,   14,  35,  57,  79,  101, 117, 133, 147, 161,
                              175, 190, 205, 219, 234, 248, 255, 255, 255, 255};
    static const int b[32] = {0,   61, 96, 130, 165, 192, 220, 227, 210, 181, 151,
                              122, 93, 64, 35,  5,   0,   0,   0,   0,   0,   0,
                              0,   0,  0,  35,  98,  160, 223, 255, 255, 255};
    const float position = x * 31.0f;
    const int i = std::min(int(position), 30);
    const float f = position - float(i);
    const auto at = [&](const int* table)
    { return (float(table[i]) * (1.0f - f) + float(table[i + 1]) * f) / 255.0f; };
    return {at(r), at(g), at(b)};
}

// D. A. Green's cubehelix (start 0.5, -1.5 rotations, hue 1, gamma 1).
Rgb Cubehelix(float x)
{
    const float angle = 2.0f * 3.14159265f * (0.5f / 3.0f + 1.0f - 1.5f * x);
    const float amplitude = x * (1.0f - x) / 2.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    return {x + amplitude * (-0.14861f * c + 1.78277f * s),
            x + amplitude * (-0.29227f * c - 0.90649f * s), x + amplitude * (1.97294f * c)};
}

// The hue circle from red through yellow, green, cyan and blue to magenta.
Rgb Spectrum(float x)
{
    const float h = x * 5.0f / 6.0f * 6.0f;
    const auto channel = [h](float n)
    {
        const float k = std::fmod(n + h, 6.0f);
        return 1.0f - std::max(0.0f, std::min({k, 4.0f - k, 1.0f}));
    };
    return {channel(5.0f), channel(3.0f), channel(1.0f)};
}
} // namespace

namespace ColorMaps
{
std::vector<Map> BuiltIn()
{
    const auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {
        {"grey", Column(
                     [](float x) {
                         return Rgb{x, x, x};
                     })},
        {"viridis", Column(Table(PerceptualMaps::k_viridis))},
        {"magma", Column(Table(PerceptualMaps::k_magma))},
        {"inferno", Column(Table(PerceptualMaps::k_inferno))},
        {"plasma", Column(Table(PerceptualMaps::k_plasma))},
        {"fire", Column(Fire)},
        {"hot", Column(
                    [&](float x) {
                        return Rgb{clamp01(3 * x), clamp01(3 * x - 1), clamp01(3 * x - 2)};
                    })},
        {"cubehelix", Column(Cubehelix)},
        {"red", Column(
                    [](float x) {
                        return Rgb{x, 0, 0};
                    })},
        {"green", Column(
                      [](float x) {
                          return Rgb{0, x, 0};
                      })},
        {"blue", Column(
                     [](float x) {
                         return Rgb{0, 0, x};
                     })},
        {"cyan", Column(
                     [](float x) {
                         return Rgb{0, x, x};
                     })},
        {"magenta", Column(
                        [](float x) {
                            return Rgb{x, 0, x};
                        })},
        {"yellow", Column(
                       [](float x) {
                           return Rgb{x, x, 0};
                       })},
        {"cool", Column(
                     [](float x) {
                         return Rgb{x, 1 - x, 1};
                     })},
        {"spectrum", Column(Spectrum)},
    };
}

PvrWriter::Image Noise()
{
    PvrWriter::Image image;
    image.width = image.height = 64;
    image.rgba.resize(64 * 64 * 4);
    uint32_t state = 0x9E3779B9u;
    for (uint8_t& byte : image.rgba)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = uint8_t(state >> 24);
    }
    return image;
}
} // namespace ColorMaps
