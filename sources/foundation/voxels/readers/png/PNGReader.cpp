#include "foundation/voxels/readers/png/PNGReader.h"

#include "foundation/voxels/readers/png/PNGFile.h"
#include "logging/Print.h"
#include "projectfileio/RasterTypeMapping.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

using namespace PNGDetail;

namespace
{
void LogOpenFailure(const std::string& path, const std::string& why)
{
    Print(2, "Failed to open PNG file %s: %s", path.c_str(), why.c_str());
    VE_PRINT_LOCATION();
}
} // namespace

void PNGReader::OpenFiles(const std::vector<std::string>& files)
{
    m_files = files;
    // A reader opened again describes only its new files.
    m_size = glm::ivec3(0, 0, 0);
    m_dataType = ProjectIO::UINT8;
    m_channels = ProjectIO::Channels(0);
    if (m_files.empty())
    {
        Print(2, "No PNG files were given.");
        VE_PRINT_LOCATION();
        return;
    }
    const std::string& path = m_files.front();
    std::string error;
    if (!CheckChunks(path, error))
    {
        LogOpenFailure(path, error);
        return;
    }
    PixelFormat format;
    PNGFile file;
    if (!file.Open(path, format))
    {
        LogOpenFailure(path, file.Error());
        return;
    }
    if (format.width > uint32_t(INT_MAX) || format.height > uint32_t(INT_MAX) ||
        m_files.size() > size_t(INT_MAX) || !FitsInMemory(format.RowBytes() * format.height))
    {
        LogOpenFailure(path, "its picture of " + std::to_string(format.width) + " x " +
                                 std::to_string(format.height) +
                                 " pixels is larger than the memory of this computer");
        return;
    }
    m_size = glm::ivec3(int(format.width), int(format.height), int(m_files.size()));
    m_dataType = format.bitDepth == 16 ? ProjectIO::UINT16 : ProjectIO::UINT8;
    m_channels = ProjectIO::Channels(format.channels);
}

Raster PNGReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (m_channels == 0)
    {
        return Raster(); // nothing was opened; the failure was logged then
    }
    const bool wholePlanes = offset.x == 0 && offset.y == 0 && size.x == m_size.x &&
                             size.y == m_size.y && size.z >= 1 && offset.z >= 0 &&
                             offset.z <= m_size.z - size.z && frame == 0;
    VEASSERT(wholePlanes, "Reading arbitrary block from png not supported");
    if (!wholePlanes)
    {
        return Raster();
    }
    Raster out;
    try
    {
        out = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(m_dataType, m_channels), size);
    }
    catch (const std::bad_alloc&)
    {
        // Reads run on conversion workers, where an exception would end the process.
        Print(2, "Out of memory for %d planes of %d x %d pixels of PNG files.", size.z, size.x,
              size.y);
        VE_PRINT_LOCATION();
        return Raster();
    }
    for (int i = 0; i < size.z; ++i)
    {
        ReadPlane(m_files[size_t(offset.z + i)], out, i);
    }
    return out;
}

void PNGReader::ReadPlane(const std::string& path, Raster& out, int z) const
{
    PixelFormat format;
    PNGFile file;
    if (!file.Open(path, format))
    {
        Print(2, "Failed to read PNG file %s: %s", path.c_str(), file.Error());
        VE_PRINT_LOCATION();
        return;
    }
    PixelFormat target = format;
    target.channels = int(m_channels);
    target.bitDepth = m_dataType == ProjectIO::UINT16 ? 16 : 8;
    const bool sameSize = int64_t(format.width) == m_size.x && int64_t(format.height) == m_size.y;
    if (!sameSize)
    {
        Print(1,
              "PNG file %s is %u x %u pixels, the stack %d x %d: only the part both share "
              "is read.",
              path.c_str(), format.width, format.height, m_size.x, m_size.y);
        VE_PRINT_LOCATION();
        if (!FitsInMemory(target.RowBytes() * target.height))
        {
            Print(2, "Failed to read PNG file %s: its picture is larger than memory", path.c_str());
            VE_PRINT_LOCATION();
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
        Print(2, "Failed to read PNG file %s: %s", path.c_str(), file.Error());
        VE_PRINT_LOCATION();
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
