#include "foundation/voxels/readers/dicom/records/DICOMSampleMapping.h"

#include <algorithm>

int32_t DICOMSampleMapping::SignedShift() const
{
    return isSigned ? -int32_t(1u << (bitsStored - 1)) : 0;
}

int32_t DICOMSampleMapping::ValueOfWord(uint32_t word) const
{
    if (!isSigned)
    {
        return int32_t(word);
    }
    // Bits above Bits Stored are not part of the value (they may hold anything).
    const uint32_t mask = bitsStored >= 32 ? ~0u : (1u << bitsStored) - 1u;
    const uint32_t sign = 1u << (bitsStored - 1);
    const uint32_t bits = word & mask;
    return (bits & sign) != 0 ? int32_t(bits) - int32_t(mask) - 1 : int32_t(bits);
}

uint32_t DICOMSampleMapping::Voxel(int32_t value) const
{
    int64_t v = int64_t(value) - SignedShift();
    if (Stretches())
    {
        v = v * 65535 / 4095;
    }
    return uint32_t(std::clamp<int64_t>(v, 0, MaxVoxel()));
}

void DICOMSampleMapping::MapWindow(const DICOMFileInfo& info, float& centre, float& width) const
{
    centre = (info.m_fWindowCenter - info.m_fBias) * (1.0f / info.m_fScale);
    width = info.m_fWindowWidth * (1.0f / info.m_fScale);
    centre -= float(SignedShift());
    if (Stretches())
    {
        centre *= kDICOMTwelveBitFactor;
        width *= kDICOMTwelveBitFactor;
    }
}

DICOMSampleMapping DescribeSamples(const DICOMFileInfo& info)
{
    DICOMSampleMapping m;
    if (info.m_iAllocated == 8 || info.m_iAllocated == 16)
    {
        m.bitsAllocated = info.m_iAllocated;
    }
    else
    {
        m.bitsAllocated = info.m_iStored > 8 ? 16 : 8;
    }
    m.bitsStored =
        info.m_iStored >= 1 && info.m_iStored <= m.bitsAllocated ? info.m_iStored : m.bitsAllocated;
    m.isSigned = info.m_bSigned;
    return m;
}
