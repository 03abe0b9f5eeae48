#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <string>
#include <vector>

// PNG files as one frame of whole z-planes, one file per plane in the order given.
// Width, height and voxel type come from the first file: grey gives R8 or R16, grey
// with alpha RG8 or RG16, colour RGB8 or RGB16 and with alpha RGBA8 or RGBA16;
// palettes give RGB8, transparency entries an alpha channel, grey of fewer than 8
// bits is scaled to 8. Rows come top first. Later files are decoded to that same
// type; of another width or height only the part both share is read, with a warning.
//
// A first file that cannot be used (missing, not PNG, truncated, larger than
// memory) is logged and leaves a reader of size 0 with no frames and no channels,
// whose reads return the default raster. A later file that cannot be read is logged
// at each read and keeps what was decoded before the failure, zeros elsewhere.
//
// Files are decoded on every read and reads share nothing, so planes may be read on
// several threads at once; OpenFiles must not run while reads do.
class VE_API PNGReader : public IReader
{
public:
    PNGReader() = default;

    // Keeps the list and reads the first file's header.
    void OpenFiles(const std::vector<std::string>& files);

    // Whole planes only: offset (0, 0, z) and size (width, height, n) of planes
    // inside the stack, frame 0. Other boxes are reported and read as the default raster.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_channels > 0 ? 1 : 0; }
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
    bool HasSupportOfArbitraryReads() const override { return false; }

private:
    void ReadPlane(const std::string& path, Raster& out, int z) const;

    std::vector<std::string> m_files;
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    ProjectIO::Channels m_channels = ProjectIO::Channels(0);
};
