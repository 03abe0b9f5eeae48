#include "foundation/voxels/readers/jpeg/JPEGReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/MemoryFit.h"
#include "foundation/voxels/readers/common/PlaneFiles.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "foundation/voxels/readers/jpeg/detail/JPEGFile.h"
#include "logging/Print.h"

#include <algorithm>

using namespace JPEGDetail;

namespace
{
constexpr const char* kKind = "JPEG";
} // namespace

void JPEGReader::OpenFiles(const std::vector<std::string>& files)
{
    m_files = files;
    // A reader opened again describes only its new files.
    m_size = glm::ivec3(0, 0, 0);
    m_channels = ProjectIO::Channels(0);
    PictureFormat format;
    if (!ReaderCommon::OpenFirstPlaneFile<JPEGFile>(m_files, kKind, CheckStructure, format))
    {
        return;
    }
    m_size = glm::ivec3(int(format.width), int(format.height), int(m_files.size()));
    m_channels = ProjectIO::Channels(format.channels);
}

Raster JPEGReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (m_channels == 0)
    {
        return Raster(); // nothing was opened; the failure was logged then
    }
    if (!ReaderCommon::AcceptWholePlanes("JPEG", "Reading arbitrary block from jpeg not supported",
                                         offset, size, m_size, frame, 1))
    {
        return Raster();
    }
    return ReaderCommon::ReadPlaneFiles(
        m_files, kKind, ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, m_channels),
        offset, size,
        [this](const std::string& path, Raster& out, int z) { ReadPlane(path, out, z); });
}

void JPEGReader::ReadPlane(const std::string& path, Raster& out, int z) const
{
    PictureFormat format;
    JPEGFile file;
    if (!file.Open(path, format))
    {
        ReaderCommon::LogReadFailure(kKind, path, file.Error());
        return;
    }
    if (!ReaderCommon::FitsInMemory(format.RowBytes() * format.height))
    {
        ReaderCommon::LogReadFailure(kKind, path, "its picture is larger than memory");
        return;
    }
    const int channels = int(m_channels);
    if (int64_t(format.width) != m_size.x || int64_t(format.height) != m_size.y)
    {
        ReaderCommon::WarnPlaneSizeDiffers(kKind, path, format.width, format.height, m_size);
    }
    std::vector<uint8_t> line(size_t(format.width) * size_t(channels));
    const uint32_t rows = uint32_t(std::min<int64_t>(format.height, m_size.y));
    const size_t bytes = size_t(std::min<int64_t>(format.width, m_size.x)) * size_t(channels);
    const bool ok = file.Start(channels) &&
                    file.ReadRows(out.GetScanLinePtr(0, z, true), out.GetScanLineSizeAligned(),
                                  rows, bytes, line.data());
    if (!ok)
    {
        ReaderCommon::LogReadFailure(kKind, path, file.Error());
    }
    else if (file.Warning()[0] != '\0')
    {
        VE_LOG_WARNING("JPEG file %s is damaged: %s", path.c_str(), file.Warning());
    }
}
