#include "foundation/voxels/reader/DataProvider.h"

#include "foundation/voxels/readers/common/MemoryFit.h"
#include "logging/Print.h"

namespace
{
// Hosts may ask for a box of any size: one that the memory of this computer cannot
// hold is refused here, with its size, before a reader tries to allocate it (the
// one exception to passing every operation on unchanged).
bool FitsInMemory(const IReader& reader, glm::ivec3 size)
{
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
    {
        return true; // holds no voxels: the reader says what is wrong with it
    }
    const double voxels = double(size.x) * double(size.y) * double(size.z);
    const double limit = double(ReaderCommon::MemoryLimit());
    // No voxel type takes 64 bytes: most boxes need not ask the reader.
    if (voxels * 64.0 <= limit)
    {
        return true;
    }
    const double bytes = double(reader.GetBytesPerVoxel()) * voxels;
    if (bytes <= limit)
    {
        return true;
    }
    VE_LOG_ERROR("Read of %d x %d x %d voxels refused: it needs %.1f GB, more than the %.1f GB "
                 "of memory of this computer.",
                 size.x, size.y, size.z, bytes / double(1 << 30), limit / double(1 << 30));
    return false;
}
} // namespace

DataProvider::DataProvider(IReaderPtr reader) : m_reader(std::move(reader)) {}

DataProvider::DataProvider(const DataProvider& other) : IReader(), m_reader(other.m_reader) {}

DataProvider::~DataProvider() = default;

Raster DataProvider::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (!m_reader || !FitsInMemory(*m_reader, size))
    {
        return Raster();
    }
    return m_reader->ReadBlock(offset, size, frame);
}

bool DataProvider::ReadPlaneRows(int z, int y0, int y1, int frame, Raster& into)
{
    return m_reader && m_reader->ReadPlaneRows(z, y0, y1, frame, into);
}

glm::ivec3 DataProvider::GetSize() const
{
    return m_reader ? m_reader->GetSize() : glm::ivec3(0, 0, 0);
}

int DataProvider::GetFrameCount() const
{
    return m_reader ? m_reader->GetFrameCount() : 0;
}

ProjectIO::DataType DataProvider::GetDataType() const
{
    return m_reader ? m_reader->GetDataType() : ProjectIO::UINT8;
}

ProjectIO::Channels DataProvider::GetChannelsCount() const
{
    return m_reader ? m_reader->GetChannelsCount() : ProjectIO::Channels(0);
}

bool DataProvider::HasSupportOfArbitraryReads() const
{
    return m_reader ? m_reader->HasSupportOfArbitraryReads() : false;
}

uint64_t DataProvider::GetBytesPerVoxel() const
{
    return m_reader ? m_reader->GetBytesPerVoxel() : 0;
}

uint64_t DataProvider::GetDataSizeForBlock(glm::ivec3 size) const
{
    return m_reader ? m_reader->GetDataSizeForBlock(size) : 0;
}

int DataProvider::GetResolutionLayersCount() const
{
    return m_reader ? m_reader->GetResolutionLayersCount() : 0;
}

float DataProvider::GetSampleMagnitude() const
{
    return m_reader ? m_reader->GetSampleMagnitude() : 0.0f;
}

void DataProvider::SetSampleMagnitude(float magnitude)
{
    if (m_reader)
    {
        m_reader->SetSampleMagnitude(magnitude);
    }
}

void DataProvider::SetStitchMode(bool stitch)
{
    if (m_reader)
    {
        m_reader->SetStitchMode(stitch);
    }
}

std::vector<std::string> DataProvider::GetChannelNames()
{
    return m_reader ? m_reader->GetChannelNames() : std::vector<std::string>();
}

std::vector<int> DataProvider::GetIncludedChannels() const
{
    return m_reader ? m_reader->GetIncludedChannels() : std::vector<int>();
}

void DataProvider::SetIncludedChannels(const std::vector<int>& channels)
{
    if (m_reader)
    {
        m_reader->SetIncludedChannels(channels);
    }
}

int DataProvider::GetVolumeCount() const
{
    return m_reader ? m_reader->GetVolumeCount() : 0;
}

glm::mat4 DataProvider::GetNIfTIAffine()
{
    return m_reader ? m_reader->GetNIfTIAffine() : glm::mat4(0.0f);
}

glm::vec4 DataProvider::GetDCMBiasAndScale()
{
    return m_reader ? m_reader->GetDCMBiasAndScale() : glm::vec4(0.0f);
}

std::vector<IReader::VolumeInfo> DataProvider::GetVolumeInfo() const
{
    return m_reader ? m_reader->GetVolumeInfo() : std::vector<VolumeInfo>();
}

void DataProvider::SetSelectedVolume(int volume)
{
    if (m_reader)
    {
        m_reader->SetSelectedVolume(volume);
    }
}

std::string DataProvider::GetWindowString() const
{
    return m_reader ? m_reader->GetWindowString() : std::string();
}

std::string DataProvider::GetContrastString() const
{
    return m_reader ? m_reader->GetContrastString() : std::string();
}

HDF5Reader* DataProvider::GetNativeHDF5Reader()
{
    return m_reader ? m_reader->GetNativeHDF5Reader() : nullptr;
}

std::string DataProvider::GetVoxelUnit() const
{
    return m_reader ? m_reader->GetVoxelUnit() : std::string();
}

IReader::OpticalModel DataProvider::GetDefaultOpticalModel() const
{
    return m_reader ? m_reader->GetDefaultOpticalModel() : DEFAULT;
}

Raster DataProvider::ReadBlockAtResolution(glm::ivec3 offset, glm::ivec3 size, int frame,
                                           int resolutionLayer)
{
    if (!m_reader || !FitsInMemory(*m_reader, size))
    {
        return Raster();
    }
    return m_reader->ReadBlock(offset, size, frame, resolutionLayer);
}

glm::vec3 DataProvider::GetVoxelDimensions() const
{
    return m_reader ? m_reader->GetVoxelDimensions() : glm::vec3(1.0f, 1.0f, 1.0f);
}
