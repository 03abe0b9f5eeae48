#include "foundation/voxels/readers/jpeg/JPEGReader.h"

#include "foundation/voxels/readers/jpeg/JPEGFile.h"
#include "logging/Print.h"
#include "projectfileio/RasterTypeMapping.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <climits>
#include <new>

using namespace JPEGDetail;

namespace
{
void LogOpenFailure(const std::string& path, const std::string& why)
{
    Print(2, "Failed to open JPEG file %s: %s", path.c_str(), why.c_str());
    VE_PRINT_LOCATION();
}
} // namespace

void JPEGReader::OpenFiles(const std::vector<std::string>& files)
{
    m_files = files;
    // A reader opened again describes only its new files.
    m_size = glm::ivec3(0, 0, 0);
    m_channels = ProjectIO::Channels(0);
    if (m_files.empty())
    {
        Print(2, "No JPEG files were given.");
        VE_PRINT_LOCATION();
        return;
    }
    const std::string& path = m_files.front();
    std::string error;
    if (!CheckStructure(path, error))
    {
        LogOpenFailure(path, error);
        return;
    }
    PictureFormat format;
    JPEGFile file;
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
    m_channels = ProjectIO::Channels(format.channels);
}

Raster JPEGReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (m_channels == 0)
    {
        return Raster(); // nothing was opened; the failure was logged then
    }
    const bool wholePlanes = offset.x == 0 && offset.y == 0 && size.x == m_size.x &&
                             size.y == m_size.y && size.z >= 1 && offset.z >= 0 &&
                             offset.z <= m_size.z - size.z && frame == 0;
    VEASSERT(wholePlanes, "Reading arbitrary block from jpeg not supported");
    if (!wholePlanes)
    {
        return Raster();
    }
    Raster out;
    try
    {
        out = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, m_channels), size);
    }
    catch (const std::bad_alloc&)
    {
        // Reads run on conversion workers, where an exception would end the process.
        Print(2, "Out of memory for %d planes of %d x %d pixels of JPEG files.", size.z, size.x,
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

void JPEGReader::ReadPlane(const std::string& path, Raster& out, int z) const
{
    PictureFormat format;
    JPEGFile file;
    if (!file.Open(path, format))
    {
        Print(2, "Failed to read JPEG file %s: %s", path.c_str(), file.Error());
        VE_PRINT_LOCATION();
        return;
    }
    if (!FitsInMemory(format.RowBytes() * format.height))
    {
        Print(2, "Failed to read JPEG file %s: its picture is larger than memory", path.c_str());
        VE_PRINT_LOCATION();
        return;
    }
    const int channels = int(m_channels);
    if (int64_t(format.width) != m_size.x || int64_t(format.height) != m_size.y)
    {
        Print(1,
              "JPEG file %s is %u x %u pixels, the stack %d x %d: only the part both share "
              "is read.",
              path.c_str(), format.width, format.height, m_size.x, m_size.y);
        VE_PRINT_LOCATION();
    }
    std::vector<uint8_t> line(size_t(format.width) * size_t(channels));
    const uint32_t rows = uint32_t(std::min<int64_t>(format.height, m_size.y));
    const size_t bytes = size_t(std::min<int64_t>(format.width, m_size.x)) * size_t(channels);
    const bool ok = file.Start(channels) &&
                    file.ReadRows(out.GetScanLinePtr(0, z, true), out.GetScanLineSizeAligned(),
                                  rows, bytes, line.data());
    if (!ok)
    {
        Print(2, "Failed to read JPEG file %s: %s", path.c_str(), file.Error());
        VE_PRINT_LOCATION();
    }
    else if (file.Warning()[0] != '\0')
    {
        Print(1, "JPEG file %s is damaged: %s", path.c_str(), file.Warning());
        VE_PRINT_LOCATION();
    }
}
