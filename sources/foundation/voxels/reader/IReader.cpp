#include "foundation/voxels/reader/IReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "qeframework/qeassert/VeAssert.h"

#include <cstring>

Raster IReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int /*resolutionLayer*/)
{
    return ReadBlock(offset, size, frame);
}

glm::vec3 IReader::GetVoxelDimensions(std::string /*unit*/)
{
    return glm::vec3(0.0f, 0.0f, 0.0f);
}

glm::vec3 IReader::GetVoxelDimensions()
{
    return glm::vec3(1.0f, 1.0f, 1.0f);
}

uint64_t IReader::GetBytesPerVoxel() const
{
    return Raster::GetBytesPerVoxel(
        ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()));
}

uint64_t IReader::GetDataSizeForBlock(glm::ivec3 size) const
{
    // A negative extent holds no voxels.
    const uint64_t x = size.x > 0 ? uint64_t(size.x) : 0;
    const uint64_t y = size.y > 0 ? uint64_t(size.y) : 0;
    const uint64_t z = size.z > 0 ? uint64_t(size.z) : 0;
    return GetBytesPerVoxel() * ((x + 3) / 4 * 4) * z * y;
}

int IReader::GetResolutionLayersCount() const
{
    return 1;
}

float IReader::GetSampleMagnitude() const
{
    VEASSERT(false, "Sampling not supported for this reader.");
    return 0.0f;
}

void IReader::SetSampleMagnitude(float /*magnitude*/)
{
    VEASSERT(false, "Sampling not supported for this reader.");
}

void IReader::SetStitchMode(bool /*stitch*/)
{
    VEASSERT(false, "Stitch mode is not supported for this reader.");
}

std::vector<std::string> IReader::GetChannelNames()
{
    std::vector<std::string> names;
    for (int n = 1; n <= int(GetChannelsCount()); ++n)
    {
        names.push_back("Channel " + std::to_string(n));
    }
    return names;
}

std::vector<int> IReader::GetIncludedChannels() const
{
    return m_includedChannels;
}

void IReader::SetIncludedChannels(const std::vector<int>& channels)
{
    m_includedChannels = channels;
}

int IReader::GetVolumeCount() const
{
    return 1;
}

glm::mat4 IReader::GetNIfTIAffine()
{
    return glm::mat4(0.0f);
}

glm::vec4 IReader::GetDCMBiasAndScale()
{
    return glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
}

std::vector<IReader::VolumeInfo> IReader::GetVolumeInfo() const
{
    return {};
}

void IReader::SetSelectedVolume(int /*volume*/) {}

std::string IReader::GetWindowString() const
{
    return "";
}

std::string IReader::GetContrastString() const
{
    return "";
}

HDF5Reader* IReader::GetNativeHDF5Reader()
{
    return nullptr;
}

std::string IReader::GetVoxelUnit() const
{
    return "";
}

IReader::OpticalModel IReader::GetDefaultOpticalModel() const
{
    return DEFAULT;
}

IReader::~IReader() = default;

bool IReader::ReadPlaneRows(int z, int y0, int y1, int frame, Raster& into)
{
    const glm::ivec3 size = GetSize();
    if (z < 0 || z >= size.z || y0 < 0 || y1 > size.y || y0 >= y1 || !into.Valid() ||
        into.GetSize() != glm::ivec3(size.x, y1 - y0, 1) ||
        into.GetDataType() !=
            ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()))
    {
        return false;
    }
    const bool band = HasSupportOfArbitraryReads();
    const int first = band ? y0 : 0;
    const glm::ivec3 readSize(size.x, band ? y1 - y0 : size.y, 1);
    const Raster read = ReadBlock(glm::ivec3(0, first, z), readSize, frame);
    if (!read.Valid() || read.GetSize() != readSize || read.GetDataType() != into.GetDataType())
    {
        return false;
    }
    for (int y = y0; y < y1; ++y)
    {
        std::memcpy(into.GetScanLinePtr(y - y0, 0, true), read.GetScanLinePtr(y - first, 0, true),
                    read.GetScanLineSize());
    }
    return true;
}
