#pragma once
#include <glm/vec2.hpp>
#include <vector>

// The automatic window and threshold of 256-bin histograms (fractions of the measured
// voxels per bin, bin 0 the darkest).
namespace HistogramAnalysis
{
// (lo, hi) bins: the window that leaves out `saturated.x` of the non-zero voxels below
// it and `saturated.y` above it; (0, 255) when bin 0 holds every voxel.
glm::ivec2 AutoWindowBins(const std::vector<double>& fractions, const glm::vec2& saturated);

// The threshold bin (0 .. 253 for 255 counts) of the generalized histogram threshold
// over counts at positions 0, 1, ...: the index of the largest score, the first on ties.
int GeneralizedHistogramThreshold(const std::vector<double>& counts);

// The automatic threshold bin of a channel: 0 when bin 0 holds every voxel, else the
// generalized threshold of bins 1 .. 255.
int AutoThresholdBin(const std::vector<double>& fractions);

// The value a log-scale unit slider of range -4 .. 0 stores so that it reads bin / 255.
float LogSliderValue(int bin);
// The same for any reading t of 0 .. 1.
float LogSliderFraction(double t);

// Windows of 16-bit data whose values fill only the bottom of the range. A histogram at
// zoom z spreads its 256 bins over the normalised values 0 .. 1/z (higher values count in
// the top bin): at zoom 1 a bin holds 256 16-bit values, and data below 256 all fall into
// bin 0, which the window leaves out as the unmeasured background; at zoom 256 a bin is
// one 16-bit value.
constexpr float kMaxWindowZoom16 = 256.0f;

// The zoom at which to measure again so that the window (lo, hi) found at `zoom` spans
// most of the bins: every voxel in bin 0, or hi below bin 128, narrows the range (to at
// most `maxZoom`); `zoom` itself once the window is resolved.
float RefinedWindowZoom(const std::vector<double>& fractions, const glm::ivec2& window, float zoom,
                        float maxZoom);

// The normalised value a window edge at `bin` stands for at `zoom`: bin / 255 at zoom 1,
// as for 8-bit data, and the 16-bit value `bin` itself at zoom 256.
double WindowBinValue(int bin, float zoom);
} // namespace HistogramAnalysis
