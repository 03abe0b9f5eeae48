#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "support/CommandOutput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace CaptureTest
{
// The picture of frame `index`: a smooth gradient with a bright square that moves, rows
// stored bottom first (as the renders give them); top row first when topFirst is set.
inline Raster Pattern(int width, int height, int index)
{
    Raster r = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = r.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < width; ++x)
        {
            // y counts from the bottom: the top of the picture is red-heavy.
            const int top = height - 1 - y;
            const bool square = x >= 8 + index * 2 && x < 40 + index * 2 && top >= 8 && top < 40;
            row[x * 3 + 0] = static_cast<uint8_t>(square ? 240 : 255 - top * 200 / height);
            row[x * 3 + 1] = static_cast<uint8_t>(square ? 240 : 30 + x * 180 / width);
            row[x * 3 + 2] = static_cast<uint8_t>(square ? 240 : 60);
        }
    }
    return r;
}

// A picture of noise that no encoder can squeeze below its bit rate.
inline Raster Noise(int width, int height, uint32_t seed)
{
    Raster r = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    uint32_t state = seed * 2654435761u + 1u;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = r.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < width * 3; ++x)
        {
            state = state * 1664525u + 1013904223u;
            row[x] = static_cast<uint8_t>(state >> 24);
        }
    }
    return r;
}

inline std::string Run(const std::string& command, bool* ok = nullptr)
{
    return VeTest::CommandOutput(command + " 2>&1", ok);
}

inline std::string Quoted(const std::filesystem::path& path)
{
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return "'" + path.string() + "'";
#pragma GCC diagnostic pop
}

// ffprobe's key=value lines of one stream ("v:0" or "a:0"), frames counted.
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file,
                                                const std::string& stream)
{
    const std::string out = Run("ffprobe -v error -count_frames -select_streams " + stream +
                                " -show_entries stream=codec_name,width,height,nb_read_frames,"
                                "bit_rate,sample_rate,channels -of default=nw=1 " +
                                Quoted(file));
    std::map<std::string, std::string> fields;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// PSNR in dB of a decoded top-first RGB24 frame against a bottom-first picture.
inline double Psnr(const std::vector<uint8_t>& decoded, const Raster& picture)
{
    const glm::ivec3 size = picture.GetSize();
    if (decoded.size() != static_cast<size_t>(size.x) * size.y * 3)
        return 0.0;
    double sum = 0.0;
    for (int top = 0; top < size.y; ++top)
    {
        const uint8_t* row = picture.GetScanLinePtr(size.y - 1 - top, 0, true);
        const uint8_t* got = decoded.data() + static_cast<size_t>(top) * size.x * 3;
        for (int i = 0; i < size.x * 3; ++i)
        {
            const double d = static_cast<double>(row[i]) - got[i];
            sum += d * d;
        }
    }
    const double mse = sum / (static_cast<double>(size.x) * size.y * 3);
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
} // namespace CaptureTest
