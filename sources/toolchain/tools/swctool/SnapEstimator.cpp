#include "toolchain/tools/swctool/SnapEstimator.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kSide = SnapEstimate::kSide;
constexpr int kBins = 256;

// Per ring: its pixel count and the histogram of its intensities (a ring of a 512 x 512
// image holds at most 1 624 pixels, so 16 bits suffice).
struct RingTable
{
    std::array<uint32_t, kSide> counts;
    std::array<std::array<uint16_t, kBins>, kSide> bins;
};

RingTable& Rings()
{
    static RingTable table;
    return table;
}

uint64_t Weight(uint8_t value)
{
    const uint64_t v = value;
    return v * v * v * v;
}
} // namespace

SnapEstimate SnapEstimate::Estimate(const uint8_t* image, size_t stride)
{
    SnapEstimate estimate;
    uint64_t g0 = 0;
    uint64_t gx = 0;
    uint64_t gy = 0;
    for (int y = 0; y < kSide; ++y)
    {
        const uint8_t* row = image + size_t(y) * stride;
        uint64_t rowSum = 0;
        uint64_t rowX = 0;
        for (int x = 0; x < kSide; ++x)
        {
            const uint64_t w = Weight(row[x]);
            rowSum += w;
            rowX += w * uint64_t(x);
        }
        g0 += rowSum;
        gx += rowX;
        gy += rowSum * uint64_t(y);
    }
    if (g0 == 0)
        return estimate;
    estimate.cx = int(double(gx) / double(g0));
    estimate.cy = int(double(gy) / double(g0));

    RingTable& rings = Rings();
    std::memset(&rings, 0, sizeof rings);
    for (int y = 0; y < kSide; ++y)
    {
        const uint8_t* row = image + size_t(y) * stride;
        const float dy = float(y - estimate.cy);
        for (int x = 0; x < kSide; ++x)
        {
            const float dx = float(x - estimate.cx);
            const int d = int(std::sqrt(dx * dx + dy * dy));
            if (d >= kSide)
                continue;
            ++rings.counts[size_t(d)];
            ++rings.bins[size_t(d)][row[x]];
        }
    }

    std::array<double, kSide> weights{};
    double total = 0.0;
    for (int j = 1; j < kSide; ++j)
    {
        const uint32_t n = rings.counts[size_t(j)];
        if (n / uint32_t(j) < 2)
            continue;
        const std::array<uint16_t, kBins>& bins = rings.bins[size_t(j)];
        uint32_t running = bins[1];
        int median = 0;
        for (int i = 2; i < kBins; ++i)
        {
            running += bins[size_t(i)];
            if (running > n / 2)
            {
                median = i;
                break;
            }
        }
        const double m = double(median);
        weights[size_t(j)] = m * m * m * m;
        total += double(j) * weights[size_t(j)];
    }
    float sum = 0.0f;
    for (int j = 1; j < kSide; ++j)
    {
        const float jf = float(j);
        sum += jf * jf * jf * float(weights[size_t(j)] / total);
    }
    estimate.radius = std::sqrt(2.0f * sum);
    return estimate;
}
