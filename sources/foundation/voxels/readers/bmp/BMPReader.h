#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <string>
#include <vector>

// A stack of Windows BMP files, one z-plane per file in the order given, read as
// one frame of 8-bit single-channel voxels: each pixel becomes the mean of its
// red, green and blue. Size, voxel size and unit come from the first file.
//
// Serves whole planes only (reads file z mod the file count); other boxes are
// reported and read as the default raster. A first file that cannot be decoded
// leaves a reader of size 0 with no channels. Planes are decoded on every read
// and nothing is shared between reads, so planes may be read on several threads.
class VE_API BMPReader : public IReader
{
public:
    BMPReader() = default;

    // Keeps the list and reads the first file's header.
    void OpenFiles(const std::vector<std::string>& files);

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    // In GetVoxelUnit's unit, from the first file's resolution: (1, 1, 1) when it gives
    // none, (0, 0, 0) before a file was read.
    glm::vec3 GetVoxelDimensions() override { return m_voxelSize; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }
    ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
    bool HasSupportOfArbitraryReads() const override { return false; }
    // "nm", "mm", micrometres as "\xC2\xB5m" (UTF-8), or "" when unknown.
    std::string GetVoxelUnit() const override { return m_voxelUnit; }
    OpticalModel GetDefaultOpticalModel() const override { return DEFAULT; }

private:
    std::vector<std::string> m_files;
    // 1 once the first file was decoded, 0 when that failed, -1 before.
    ProjectIO::Channels m_channels = ProjectIO::Channels(-1);
    glm::vec3 m_voxelSize = glm::vec3(0.0f, 0.0f, 0.0f);
    std::string m_voxelUnit;
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
};
