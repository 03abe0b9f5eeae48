#include "foundation/voxels/readers/dicom/records/DICOMFileInfo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

const std::string DICOM_eTypeNames[28] = {
    "AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT", "OB", "OW",
    "OF", "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "US", "UT", "UN", "Implicit",
};

DICOMFileInfo::DICOMFileInfo()
{
    m_ivSize = glm::ivec3(0, 0, 0);
    m_fvfAspect = glm::vec3(0.0f);
}

DICOMFileInfo::DICOMFileInfo(const std::string& fileName) : m_strFileName(fileName) {}

uint64_t DICOMFileInfo::ComputeDataSize() const
{
    return uint64_t(m_iAllocated / 8) * m_iComponentCount * uint64_t(uint32_t(m_ivSize.x)) *
           uint64_t(uint32_t(m_ivSize.z)) * uint64_t(uint32_t(m_ivSize.y));
}

uint64_t DICOMFileInfo::ComputeExpectedPixelBytes() const
{
    return uint64_t(uint32_t(m_ivSize.x)) * m_iAllocated * m_iComponentCount *
           uint64_t(uint32_t(m_ivSize.z)) * uint64_t(uint32_t(m_ivSize.y)) / 8;
}

bool DICOMFileInfo::GetData(std::vector<uint8_t>& data) const
{
    data.assign(m_iDataSize, 0);
    return GetData(data, m_iDataSize, 0);
}

bool DICOMFileInfo::GetData(std::vector<uint8_t>& data, uint32_t count, uint32_t start) const
{
    std::ifstream file(std::filesystem::path(m_strFileName), std::ios::binary);
    if (!file)
    {
        return false;
    }
    file.seekg(std::streamoff(m_iOffsetToData) + std::streamoff(start));
    const size_t wanted = std::min<size_t>(count, data.size());
    if (wanted > 0 && file)
    {
        file.read(reinterpret_cast<char*>(data.data()), std::streamsize(wanted));
    }
    return true;
}

bool DICOMFileInfo::GetJ2kData(std::vector<uint8_t>& data) const
{
    std::ifstream file(std::filesystem::path(m_strFileName), std::ios::binary | std::ios::ate);
    if (!file)
    {
        return false;
    }
    const std::streamoff size = file.tellg();
    const std::streamoff offset = std::streamoff(m_iOffsetToData);
    data.assign(size > offset ? size_t(size - offset) : 0, 0);
    file.seekg(offset);
    if (!data.empty() && file)
    {
        file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
        // A file that shrank since it was walked leaves no stale tail behind.
        data.resize(size_t(std::max<std::streamsize>(file.gcount(), 0)));
    }
    return true;
}

void DICOMFileInfo::SetOffsetToData(uint32_t offset)
{
    m_iOffsetToData = offset;
    m_iDataSize = uint32_t(ComputeDataSize());
}
