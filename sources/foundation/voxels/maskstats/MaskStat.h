#pragma once
#include <cstdint>
#include <glm/vec3.hpp>

// The statistics of one mask label in one time point. Channel 1 to 4 of the image are R, G,
// B and A. The min, max, sum and mean of a channel are its voxel values; sumSqrs is the
// running sum of squared deviations from the mean (Welford), variance the sample variance
// derived from it.
struct MaskStat
{
    int32_t timepoint = 0;
    // 0 gathers the voxels of the region that carry no mask.
    int32_t maskId = 0;
    uint64_t voxelCount = 0;
    // Sum of the physical volume of the counted voxels.
    double voxelVolumes = 0.0;

    double minR = 0.0;
    double maxR = 0.0;
    double sumR = 0.0;
    double meanR = 0.0;
    double sumSqrsR = 0.0;
    double varianceR = 0.0;

    double minG = 0.0;
    double maxG = 0.0;
    double sumG = 0.0;
    double meanG = 0.0;
    double sumSqrsG = 0.0;
    double varianceG = 0.0;

    double minB = 0.0;
    double maxB = 0.0;
    double sumB = 0.0;
    double meanB = 0.0;
    double sumSqrsB = 0.0;
    double varianceB = 0.0;

    double minA = 0.0;
    double maxA = 0.0;
    double sumA = 0.0;
    double meanA = 0.0;
    double sumSqrsA = 0.0;
    double varianceA = 0.0;

    // Mean voxel position relative to the measured region's centre, in voxels.
    double centroidX = 0.0;
    double centroidY = 0.0;
    double centroidZ = 0.0;

    // Channels measured, 0 to 4.
    int32_t numChannels = 0;
    glm::dvec3 voxelPositionsFromCenterSum = glm::dvec3(0.0);
    // Set by the stereological exclusion rule; excluded records are not exported.
    bool exclude = false;
};
