// The camera tool's photo beside Pillow: a 1920 x 1080 RGB picture of the scene's kind (smooth
// shading with fine detail) encoded as PNG by the engine's writer (Raster2PNG, what the photo's
// file and the TV's shared picture are made of), and by Pillow from the same raw bytes with its
// default settings. Prints the seconds of ten encodings each, the sizes and the ratio.
#include "BenchFigures.h"
#include "PeerResults.h"

#include "capture/saveimage/SaveImage.h"
#include "foundation/voxels/raster/Raster.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRuns = 10;

Raster Photo()
{
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(kWidth, kHeight, 1));
    uint8_t* p = picture.GetData();
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            noise = noise * 1664525u + 1013904223u;
            const float shade = 0.5f + 0.5f * std::sin(float(x) * 0.004f + float(y) * 0.007f);
            const uint8_t grain = uint8_t(noise >> 29);
            uint8_t* pixel = p + (size_t(y) * kWidth + size_t(x)) * 3;
            pixel[0] = uint8_t(40.0f + 150.0f * shade) + grain;
            pixel[1] = uint8_t(30.0f + 120.0f * shade * shade) + grain;
            pixel[2] = uint8_t(90.0f + 100.0f * (1.0f - shade)) + grain;
        }
    return picture;
}

void BM_PhotoPngBesidePillow(benchmark::State& state)
{
    const Raster picture = Photo();
    double ours = 0.0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i)
        {
            const std::vector<uint8_t> png = Raster2PNG(picture);
            bytes = png.size();
            benchmark::DoNotOptimize(png.data());
        }
        ours = Seconds(start);
    }
    const std::filesystem::path raw = std::filesystem::temp_directory_path() /
                                      ("ve-camera-bench-" + std::to_string(getpid()) + ".rgb");
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.GetData()),
                  std::streamsize(kWidth) * kHeight * 3);
    }
    bool ok = false;
    const auto peer = RunPeer(EnvOr("VE_PYTHON", "/usr/bin/python3") +
                                  " " VE_PROJECT_DIR "/bench/peer_pillow_png.py " + raw.string() +
                                  " " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                  " " + std::to_string(kRuns),
                              ok);
    std::filesystem::remove(raw);
    Print("ours_png_10", ours, "s");
    Print("ours_png_bytes", double(bytes), "B");
    if (ok && peer.count("pillow_png"))
    {
        Print("pillow_png_10", peer.at("pillow_png"), "s");
        Print("pillow_png_bytes", peer.at("pillow_png_bytes"), "B");
        Print("ratio_png_ours_over_pillow", ours / peer.at("pillow_png"), "");
    }
}
BENCHMARK(BM_PhotoPngBesidePillow)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
