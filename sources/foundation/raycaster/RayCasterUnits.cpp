#include "foundation/raycaster/RayCasterUnits.h"

#include <cmath>

RayCasterUnit ParseRayCasterUnit(const std::string& unit)
{
    if (unit == "nm")
        return RayCasterUnit::Nanometre;
    // Greek small mu (CE BC), micro sign (C2 B5), the micro sign's Latin-1 byte, ASCII.
    if (unit == "\xCE\xBCm" || unit == "\xC2\xB5m" || unit == "\xB5m" || unit == "um")
        return RayCasterUnit::Micrometre;
    if (unit == "mm")
        return RayCasterUnit::Millimetre;
    if (unit == "cm")
        return RayCasterUnit::Centimetre;
    if (unit == "m")
        return RayCasterUnit::Metre;
    return RayCasterUnit::Unknown;
}

double VoxelVolumeFactor(RayCasterUnit unit)
{
    switch (unit)
    {
    case RayCasterUnit::Nanometre:
        return 1e-21;
    case RayCasterUnit::Micrometre:
        return 1e-12;
    case RayCasterUnit::Millimetre:
        return 0.001;
    case RayCasterUnit::Metre:
        return 1e6;
    default:
        return 1.0;
    }
}

double LengthFactor(RayCasterUnit unit)
{
    switch (unit)
    {
    case RayCasterUnit::Nanometre:
        return 0.001;
    case RayCasterUnit::Millimetre:
        return 1000.0;
    case RayCasterUnit::Centimetre:
        return 10000.0;
    case RayCasterUnit::Metre:
        return 1e6;
    default:
        return 1.0;
    }
}

double AreaFactor(RayCasterUnit unit)
{
    switch (unit)
    {
    case RayCasterUnit::Nanometre:
        return 1e-18;
    case RayCasterUnit::Micrometre:
        return 1e-12;
    case RayCasterUnit::Millimetre:
        return 1e-6;
    case RayCasterUnit::Centimetre:
        return 1e-4;
    default:
        return 1.0;
    }
}

double SafeQuotient(double numerator, double denominator)
{
    if (denominator == 0.0 || !std::isfinite(denominator) || !std::isfinite(numerator))
        return 0.0;
    const double q = numerator / denominator;
    return std::isfinite(q) ? q : 0.0;
}

RayCasterQuantities DeriveRayCasterQuantities(const RayCasterSampleData& sample,
                                              double layerGraySum, double layerVoxelCount,
                                              double sampleGraySum, double crossSectionArea,
                                              double thickness, double porosity)
{
    RayCasterQuantities q;
    q.voxelVolume = sample.voxelVolumeProduct * VoxelVolumeFactor(sample.unit);
    const double layerVolume = q.voxelVolume * layerVoxelCount;
    const double totalVolume = q.voxelVolume * sample.unitVoxels;
    const double layerMeanGray = SafeQuotient(layerGraySum, layerVoxelCount);
    if (sample.useDensityRatio)
    {
        q.layerMass = layerMeanGray * sample.densityRatio * layerVolume;
        q.sampleMass =
            SafeQuotient(sample.totalGray, sample.unitVoxels) * sample.densityRatio * totalVolume;
    }
    else
    {
        q.layerMass = SafeQuotient(sample.sampleWeight, sample.totalGray) * layerGraySum;
        q.sampleMass = sample.sampleWeight;
    }
    q.grayPerArea = SafeQuotient(sampleGraySum, crossSectionArea);
    q.basisWeight = SafeQuotient(q.sampleMass, sample.totalGray) * q.grayPerArea;
    q.density = SafeQuotient(q.layerMass, layerVolume);
    q.thicknessMicro = thickness * LengthFactor(sample.unit);
    q.capacity = SafeQuotient(q.thicknessMicro * porosity, q.basisWeight);
    q.impliedRatio = SafeQuotient(q.layerMass, layerMeanGray * layerVolume);
    return q;
}
