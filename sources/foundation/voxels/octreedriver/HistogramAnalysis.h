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
} // namespace HistogramAnalysis
