#include "foundation/voxels/octreedriver/HistogramAnalysis.h"

#include <algorithm>
#include <cmath>

namespace HistogramAnalysis
{
namespace
{
// e^-4: the bottom of the log-scale unit sliders.
constexpr double kLogFloor = 0.01831564;
constexpr double kSmallest = 1.1754943508222875e-38;
constexpr double kLargest = 3.4028234663852886e38;
// tau^2 with tau = 22.
constexpr double kTauSquared = 484.0;
} // namespace

glm::ivec2 AutoWindowBins(const std::vector<double>& h, const glm::vec2& saturated)
{
    if (h.size() < 256 || h[0] == 1.0)
        return {0, 255};
    const double rest = 1.0 - h[0];
    int lo = 0;
    double sum = 0.0;
    for (int b = 1; b < 256; ++b)
    {
        sum += h[size_t(b)] / rest;
        if (h[size_t(b)] > 0.0 && sum > double(saturated.x))
        {
            lo = b - 1;
            break;
        }
    }
    if (lo > 254)
        return {lo, 255};
    int hi = 255;
    sum = 0.0;
    for (int b = 255; b > lo; --b)
    {
        sum += h[size_t(b)] / rest;
        if (h[size_t(b)] > 0.0 && sum > double(saturated.y))
        {
            hi = b;
            break;
        }
    }
    return {lo, hi};
}

int GeneralizedHistogramThreshold(const std::vector<double>& h)
{
    const size_t n = h.size();
    if (n < 2)
        return 0;
    double total = 0.0;
    for (double v : h)
        total += v;
    const double nu = kLargest + total;
    const double kappa = kSmallest + total;
    // Running sums from the left over 0..i and from the right over i+1..n-1.
    std::vector<double> w0(n - 1), m0(n - 1), q0(n - 1), w1(n - 1), m1(n - 1), q1(n - 1);
    double w = 0.0, m = 0.0, q = 0.0;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const double x = double(i);
        w += h[i];
        m += h[i] * x;
        q += h[i] * x * x;
        w0[i] = w;
        m0[i] = m;
        q0[i] = q;
    }
    w = m = q = 0.0;
    for (size_t i = n - 1; i >= 1; --i)
    {
        const double x = double(i);
        w += h[i];
        m += h[i] * x;
        q += h[i] * x * x;
        w1[i - 1] = w;
        m1[i - 1] = m;
        q1[i - 1] = q;
    }
    int best = 0;
    double bestScore = -INFINITY;
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const double a0 = std::max(w0[i], kSmallest), a1 = std::max(w1[i], kSmallest);
        const double p0 = a0 / (a0 + a1), p1 = a1 / (a0 + a1);
        const double mu0 = m0[i] / a0, mu1 = m1[i] / a1;
        const double d0 = q0[i] - a0 * mu0 * mu0, d1 = q1[i] - a1 * mu1 * mu1;
        const double s0 = std::max((nu * p0 * kTauSquared + d0) / (a0 + nu * p0), kSmallest);
        const double s1 = std::max((nu * p1 * kTauSquared + d1) / (a1 + nu * p1), kSmallest);
        const double f0 = std::log(a0) * (2.0 * a0 + kappa) - (std::log(s0) * a0 + d0 / s0);
        const double f1 = std::log(a1) * (2.0 * a1 + kappa) - (std::log(s1) * a1 + d1 / s1);
        const double score = f0 + f1;
        if (score > bestScore)
        {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}

int AutoThresholdBin(const std::vector<double>& h)
{
    if (h.size() < 256 || h[0] == 1.0)
        return 0;
    return GeneralizedHistogramThreshold(std::vector<double>(h.begin() + 1, h.begin() + 256));
}

float LogSliderValue(int bin)
{
    return LogSliderFraction(double(bin) / 255.0);
}

float LogSliderFraction(double t)
{
    return float(std::log((1.0 - t) * kLogFloor + t));
}

float RefinedWindowZoom(const std::vector<double>& h, const glm::ivec2& window, float zoom,
                        float maxZoom)
{
    if (h.size() < 256 || zoom >= maxZoom)
        return zoom;
    if (h[0] == 1.0)
        return std::min(zoom * 256.0f, maxZoom);
    if (window.y >= 128)
        return zoom;
    // The top of bin hi becomes the top of the range.
    return std::min(zoom * 256.0f / float(window.y + 1), maxZoom);
}

double WindowBinValue(int bin, float zoom)
{
    // 65536 / zoom 16-bit values lie under the 256 bins; bin 255 stands for the last.
    return double(bin) * (65536.0 / double(zoom) - 1.0) / (255.0 * 65535.0);
}
} // namespace HistogramAnalysis
