#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <string>
#include <vector>

// JPEG files as one frame of whole z-planes, one file per plane in the order given.
// Width, height and channels come from the first file: grey files give R8, colour
// files (YCbCr or RGB) RGB8; CMYK files are not supported. Rows come top first.
// Later files are decoded to the first file's channels (colour to grey, or grey
// repeated in red, green and blue); of another width or height only the part both
// share is read, with a warning. Decoding is libjpeg's default (accurate integer
// transform, smooth upsampling of the colour planes).
//
// A first file that cannot be used (missing, not JPEG, truncated, of more than
// 65500 pixels a side or larger than memory) is logged and leaves a reader of size 0
// with no frames and no channels, whose reads return the default raster. A later
// file that cannot be read is logged at each read, its plane keeping what was decoded
// before the failure; damage the decoder can decode around is logged as a warning.
//
// Files are decoded on every read and reads share nothing, so planes may be read on
// several threads at once; OpenFiles must not run while reads do. Copies copy the
// channel selection, the layout and the file list.
class VE_API JPEGReader : public IReader
{
public:
    JPEGReader() = default;
    JPEGReader(const JPEGReader&) = default;
    JPEGReader& operator=(const JPEGReader&) = default;

    // Keeps the list and reads the first file's header.
    void OpenFiles(const std::vector<std::string>& files);

    // Whole planes only: offset (0, 0, z) and size (width, height, n) of planes
    // inside the stack, frame 0. Other boxes are reported and read as the default raster.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_channels > 0 ? 1 : 0; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
    bool HasSupportOfArbitraryReads() const override { return false; }

private:
    void ReadPlane(const std::string& path, Raster& out, int z) const;

    std::vector<std::string> m_files;
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
    ProjectIO::Channels m_channels = ProjectIO::Channels(0);
};
