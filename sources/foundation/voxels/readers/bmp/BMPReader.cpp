#include "foundation/voxels/readers/bmp/BMPReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "logging/Print.h"
#include "platform/BmpDecoder.h"

#include <algorithm>
#include <limits>

void BMPReader::OpenFiles(const std::vector<std::string>& files)
{
    m_files = files;
    // A reader opened again describes only its new files.
    m_voxelSize = glm::vec3(0.0f, 0.0f, 0.0f);
    m_voxelUnit.clear();

    const Ve::Result<Platform::BmpImage> decoded =
        m_files.empty() ? Ve::Status::Error("no BMP files were given")
                        : Platform::BmpImage::Decode(m_files.front());
    if (!decoded)
    {
        VE_LOG_ERROR("Failed to Read BMP %s: %s", m_files.empty() ? "" : m_files.front().c_str(),
                     decoded.Reason().c_str());
        m_size = glm::ivec3(0, 0, 0);
        m_channels = ProjectIO::Channels(0);
        return;
    }
    const Platform::BmpImage& first = *decoded;

    m_channels = ProjectIO::SingleChannel;
    m_size = glm::ivec3(first.Width(), first.Height(), int(m_files.size()));

    // Metres per pixel; a resolution that is not given (or not positive) is unknown.
    const int32_t xppm = first.HorizontalPixelsPerMetre();
    const int32_t yppm = first.VerticalPixelsPerMetre();
    float x = 1.0f, y = 1.0f, f = 1.0f;
    if (xppm > 0 && yppm > 0)
    {
        x = float(1.0 / double(xppm));
        y = float(1.0 / double(yppm));
        f = std::min(x, y);
    }
    if (f < 1e-6)
    {
        m_voxelUnit = "nm";
        x = float(x * 1e9);
        y = float(y * 1e9);
    }
    else if (f < 0.001)
    {
        m_voxelUnit = "\xC2\xB5m";
        x = float(x * 1e6);
        y = float(y * 1e6);
    }
    else if (f < 1)
    {
        m_voxelUnit = "mm";
        x = float(x * 1000.0);
        y = float(y * 1000.0);
    }
    m_voxelSize = glm::vec3(x, y, 1.0f);
}

Raster BMPReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int /*frame*/)
{
    if (m_channels != ProjectIO::SingleChannel)
    {
        return Raster(); // nothing was opened; the failure was logged then
    }
    // Planes beyond the list wrap around it (file z mod count): only the plane's own
    // extent and a negative z lie outside.
    if (!ReaderCommon::AcceptBoxInside(
            "BMP", offset, size, glm::ivec3(m_size.x, m_size.y, std::numeric_limits<int>::max())))
    {
        return Raster();
    }
    const bool wholePlane = offset.x == 0 && offset.y == 0 && offset.z >= 0 && size.z == 1 &&
                            size.x == m_size.x && size.y == m_size.y;
    if (!wholePlane)
    {
        VE_LOG_ERROR("Reading arbitrary block from tiff not supported");
        return Raster();
    }

    Raster plane = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::SingleChannel),
        size);
    const std::string& path = m_files[size_t(offset.z) % m_files.size()];
    const Ve::Result<Platform::BmpImage> decoded = Platform::BmpImage::Decode(path);
    if (!decoded)
    {
        // The plane stays black and the log says why.
        VE_LOG_ERROR("Failed to Read BMP %s: %s", path.c_str(), decoded.Reason().c_str());
        return plane;
    }
    const Platform::BmpImage& image = *decoded;

    if (image.Width() != m_size.x || image.Height() != m_size.y)
    {
        VE_LOG_WARNING(
            "BMP file %s is %d x %d pixels, the stack %d x %d: only the common part is read.",
            path.c_str(), image.Width(), image.Height(), m_size.x, m_size.y);
    }
    const int width = std::min(image.Width(), m_size.x);
    const int height = std::min(image.Height(), m_size.y);
    for (int i = 0; i < height; ++i)
    {
        uint8_t* row = plane.GetScanLinePtr(i, 0, true);
        for (int j = 0; j < width; ++j)
        {
            row[j] = uint8_t((image.Red(j, i) + image.Green(j, i) + image.Blue(j, i)) / 3);
        }
    }
    return plane;
}
