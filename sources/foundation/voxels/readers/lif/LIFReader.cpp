#include "foundation/voxels/readers/lif/LIFReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/lif/detail/LIFContainer.h"
#include "logging/Print.h"

#include <cstring>
#include <fstream>

using namespace LIFDetail;

namespace
{
// A row whose samples lie further apart than this is read sample by sample.
constexpr uint64_t kMaxRowSpan = uint64_t(64) << 20;

ProjectIO::DataType DataTypeOf(const Image& image)
{
    if (image.isFloat)
    {
        return ProjectIO::FLOAT;
    }
    switch (image.sampleBytes)
    {
    case 1:
        return ProjectIO::UINT8;
    case 2:
        return ProjectIO::UINT16;
    default:
        return ProjectIO::UINT32;
    }
}

// Reads the samples of one row (x = 0 .. sizeX - 1, `incX` bytes apart, starting
// at byte `start`) into `samples`, packed; false when the file does not give them.
bool ReadRow(std::ifstream& in, const Image& image, uint64_t start, std::vector<uint8_t>& samples,
             std::vector<uint8_t>& span)
{
    const size_t sb = size_t(image.sampleBytes);
    const size_t n = size_t(image.sizeX);
    samples.resize(n * sb);
    if (image.incX == sb || n == 1)
    {
        in.seekg(std::streamoff(start));
        return bool(in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(n * sb)));
    }
    const uint64_t spanBytes = uint64_t(n - 1) * image.incX + sb;
    if (spanBytes <= kMaxRowSpan)
    {
        span.resize(size_t(spanBytes));
        in.seekg(std::streamoff(start));
        if (!in.read(reinterpret_cast<char*>(span.data()), std::streamsize(spanBytes)))
        {
            return false;
        }
        for (size_t x = 0; x < n; ++x)
        {
            std::memcpy(samples.data() + x * sb, span.data() + x * image.incX, sb);
        }
        return true;
    }
    for (size_t x = 0; x < n; ++x)
    {
        in.seekg(std::streamoff(start + x * image.incX));
        if (!in.read(reinterpret_cast<char*>(samples.data() + x * sb), std::streamsize(sb)))
        {
            return false;
        }
    }
    return true;
}
} // namespace

LIFReader::LIFReader() = default;

LIFReader::~LIFReader() = default;

void LIFReader::OpenFile(const std::string& path)
{
    std::shared_ptr<const Image> opened;
    if (Ve::Result<Image> read = ReadFirstImage(path); read)
    {
        opened = std::make_shared<const Image>(std::move(read).Value());
    }
    else
    {
        VE_LOG_ERROR("Failed to open LIF file %s: %s", path.c_str(), read.Reason().c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    m_image = opened;
    if (opened)
    {
        const int available = int(opened->channels.size());
        if (ReaderCommon::SelectChannels(m_includedChannels, available).defaulted &&
            size_t(available) > ReaderCommon::kMaxDeliveredChannels)
        {
            VE_LOG_WARNING("LIF file %s has %d channels: the first %d are read (others can be "
                           "chosen).",
                           path.c_str(), available, int(ReaderCommon::kMaxDeliveredChannels));
        }
    }
}

std::shared_ptr<const Image> LIFReader::Snapshot(std::string* path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (path)
    {
        *path = m_path;
    }
    return m_image;
}

std::vector<int> LIFReader::DeliveredChannels(const Image& image) const
{
    return ReaderCommon::SelectChannels(m_includedChannels, int(image.channels.size())).channels;
}

Raster LIFReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    std::string path;
    const std::shared_ptr<const Image> image = Snapshot(&path);
    if (!image)
    {
        return Raster(); // nothing open: the failure was logged then
    }
    const bool wholePlanes = offset.x == 0 && offset.y == 0 && size.x == image->sizeX &&
                             size.y == image->sizeY && offset.z >= 0 && size.z >= 1 &&
                             int64_t(offset.z) + size.z <= image->sizeZ;
    if (!wholePlanes)
    {
        VE_LOG_ERROR("Reading arbitrary block from lif not supported");
        return Raster();
    }
    if (frame < 0 || frame >= image->frames)
    {
        VE_LOG_ERROR("LIF read of frame %d refused: the image has %d frames.", frame,
                     image->frames);
        return Raster();
    }

    const std::vector<int> channels = DeliveredChannels(*image);
    Raster raster =
        Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(
                                   DataTypeOf(*image), ProjectIO::Channels(channels.size())),
                               size);
    if (!raster.Valid())
    {
        return raster;
    }

    std::ifstream in(path, std::ios::binary);
    const size_t sb = size_t(image->sampleBytes);
    const size_t voxelBytes = sb * channels.size();
    std::vector<uint8_t> samples, span;
    for (int z = 0; z < size.z && in; ++z)
    {
        for (size_t k = 0; k < channels.size() && in; ++k)
        {
            const uint64_t plane =
                image->dataOffset + image->channels[size_t(channels[k])].bytesInc +
                uint64_t(offset.z + z) * image->incZ + uint64_t(frame) * image->incT;
            for (int y = 0; y < size.y; ++y)
            {
                if (!ReadRow(in, *image, plane + uint64_t(y) * image->incY, samples, span))
                {
                    break;
                }
                uint8_t* row = raster.GetScanLinePtr(y, z, true) + k * sb;
                for (int x = 0; x < size.x; ++x)
                {
                    std::memcpy(row + size_t(x) * voxelBytes, samples.data() + size_t(x) * sb, sb);
                }
            }
        }
    }
    if (!in.is_open())
    {
        VE_LOG_ERROR("Failed to read LIF file %s: it does not open any more.", path.c_str());
    }
    else if (!in)
    {
        // The file changed since it was opened: what was not read stays 0.
        VE_LOG_ERROR(
            "Failed to read LIF file %s: planes %d to %d of frame %d are not all in the file.",
            path.c_str(), offset.z, offset.z + size.z - 1, frame);
    }
    return raster;
}

glm::ivec3 LIFReader::GetSize() const
{
    const auto image = Snapshot();
    return image ? glm::ivec3(image->sizeX, image->sizeY, image->sizeZ) : glm::ivec3(0, 0, 0);
}

int LIFReader::GetFrameCount() const
{
    const auto image = Snapshot();
    return image ? image->frames : 0;
}

glm::vec3 LIFReader::GetVoxelDimensions()
{
    const auto image = Snapshot();
    return image ? image->voxelSize : glm::vec3(1.0f, 1.0f, 1.0f);
}

ProjectIO::DataType LIFReader::GetDataType() const
{
    const auto image = Snapshot();
    return image ? DataTypeOf(*image) : ProjectIO::UINT8;
}

ProjectIO::Channels LIFReader::GetChannelsCount() const
{
    const auto image = Snapshot();
    return ProjectIO::Channels(image ? DeliveredChannels(*image).size() : 0);
}
