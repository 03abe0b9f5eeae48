#include "foundation/voxels/readers/png/PNGReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/MemoryFit.h"
#include "foundation/voxels/readers/common/PlaneFiles.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "foundation/voxels/readers/png/detail/PNGFile.h"

#include <algorithm>
#include <cstring>

using namespace PNGDetail;

namespace
{
constexpr const char* kKind = "PNG";
} // namespace

void PNGReader::OpenFiles(const std::vector<std::string>& files)
{
    m_files = files;
    // A reader opened again describes only its new files.
    m_size = glm::ivec3(0, 0, 0);
    m_dataType = ProjectIO::UINT8;
    m_channels = ProjectIO::Channels(0);
    PixelFormat format;
    if (!ReaderCommon::OpenFirstPlaneFile<PNGFile>(m_files, kKind, CheckChunks, format))
    {
        return;
    }
    m_size = glm::ivec3(int(format.width), int(format.height), int(m_files.size()));
    m_channels = ProjectIO::Channels(format.channels);
    m_dataType = format.bitDepth == 16 ? ProjectIO::UINT16 : ProjectIO::UINT8;
}

Raster PNGReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (m_channels == 0)
    {
        return Raster(); // nothing was opened; the failure was logged then
    }
    if (!ReaderCommon::AcceptWholePlanes("PNG", "Reading arbitrary block from png not supported",
                                         offset, size, m_size, frame, 1))
    {
        return Raster();
    }
    return ReaderCommon::ReadPlaneFiles(
        m_files, kKind, ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels), offset,
        size, [this](const std::string& path, Raster& out, int z) { ReadPlane(path, out, z); });
}

void PNGReader::ReadPlane(const std::string& path, Raster& out, int z) const
{
    PixelFormat format;
    PNGFile file;
    if (!file.Open(path, format))
    {
        ReaderCommon::LogReadFailure(kKind, path, file.Error());
        return;
    }
    PixelFormat target = format;
    target.channels = int(m_channels);
    target.bitDepth = m_dataType == ProjectIO::UINT16 ? 16 : 8;
    const bool sameSize = int64_t(format.width) == m_size.x && int64_t(format.height) == m_size.y;
    if (!sameSize)
    {
        ReaderCommon::WarnPlaneSizeDiffers(kKind, path, format.width, format.height, m_size);
        if (!ReaderCommon::FitsInMemory(target.RowBytes() * target.height))
        {
            ReaderCommon::LogReadFailure(kKind, path, "its picture is larger than memory");
            return;
        }
    }
    // Same size: decoded straight into the raster; otherwise through a picture of its own.
    std::vector<uint8_t> picture(sameSize ? 0 : target.RowBytes() * target.height);
    std::vector<png_bytep> rows(format.height);
    for (uint32_t y = 0; y < format.height; ++y)
    {
        rows[y] = sameSize ? out.GetScanLinePtr(int(y), z, true)
                           : picture.data() + uint64_t(y) * target.RowBytes();
    }
    const bool ok = file.Convert(target) && file.ReadImage(rows.data());
    if (!ok)
    {
        ReaderCommon::LogReadFailure(kKind, path, file.Error());
    }
    if (!sameSize)
    {
        const int height = std::min<int64_t>(format.height, m_size.y);
        const size_t bytes =
            size_t(std::min<int64_t>(format.width, m_size.x)) * size_t(out.GetBytesPerVoxel());
        for (int y = 0; y < height; ++y)
        {
            std::memcpy(out.GetScanLinePtr(y, z, true), rows[size_t(y)], bytes);
        }
    }
}
