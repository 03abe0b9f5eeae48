#pragma once
#include "PvrWriter.h"

#include <string>
#include <vector>

// The sixteen built-in palettes of the volume renderer ("ColorMap_1.pvr" ..
// "ColorMap_16.pvr") and the ray-jitter noise ("noise.pvr").
namespace ColorMaps
{
struct Map
{
    std::string name;
    PvrWriter::Image image; // one column: the top row is the high end of the map
};

// In file-number order: grey, viridis, magma, inferno, plasma, fire, hot, cubehelix, red,
// green, blue, cyan, magenta, yellow, cool, spectrum.
std::vector<Map> BuiltIn();
// 64 x 64 texels of uniform noise in every channel, the same on every build.
PvrWriter::Image Noise();
} // namespace ColorMaps
