#pragma once
#include "common/VeApi.h"

#include <string>

// The metric units a project's voxel size may be given in, whatever the spelling of
// micrometres ("μm" with the Greek mu, "µm" with the micro sign, its Latin-1 byte, "um").
enum class RayCasterUnit
{
    Unknown,
    Nanometre,
    Micrometre,
    Millimetre,
    Centimetre,
    Metre,
};

VE_API RayCasterUnit ParseRayCasterUnit(const std::string& unit);
// Cubic centimetres per cubic unit (1 for an unknown unit).
VE_API double VoxelVolumeFactor(RayCasterUnit unit);
// Micrometres per unit (1 for an unknown unit).
VE_API double LengthFactor(RayCasterUnit unit);
// Square metres per square unit (1 for an unknown unit and for metres).
VE_API double AreaFactor(RayCasterUnit unit);

// The quantities a site shows and the export writes, from one measurement and the
// project's sample data. Quotients whose divisor is zero or not finite are 0, so that a
// measurement without a layer shows zeros instead of NaN.
struct RayCasterQuantities
{
    double voxelVolume = 0.0;    // V, cubic centimetres
    double layerMass = 0.0;      // Mb, grams
    double sampleMass = 0.0;     // M, grams
    double basisWeight = 0.0;    // BW, grams per square metre
    double density = 0.0;        // Mb / Vb, grams per cubic centimetre
    double capacity = 0.0;       // cubic centimetres per gram
    double thicknessMicro = 0.0; // T in micrometres
    double grayPerArea = 0.0;    // Q / A
    double impliedRatio = 0.0;   // Mb / ((S / C) Vb), the density ratio this site implies
};

struct RayCasterSampleData
{
    RayCasterUnit unit = RayCasterUnit::Unknown;
    double voxelVolumeProduct = 1.0; // product of the voxel size components
    double unitVoxels = 0.0;         // N
    double totalGray = 0.0;          // G
    double sampleWeight = 0.0;       // W
    bool useDensityRatio = false;
    double densityRatio = 0.0; // r
};

VE_API double SafeQuotient(double numerator, double denominator);
VE_API RayCasterQuantities DeriveRayCasterQuantities(const RayCasterSampleData& sample,
                                                     double layerGraySum, double layerVoxelCount,
                                                     double sampleGraySum, double crossSectionArea,
                                                     double thickness, double porosity);
