#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"

// A volume without data: it has a size, a voxel type and frames, and every box
// of it reads as zeros. Serves any box. The default one is of size 0.
class VE_API EmptyReader : public IReader
{
public:
    EmptyReader() = default;
    explicit EmptyReader(glm::ivec3 size, int frameCount = 1,
                         ProjectIO::DataType dataType = ProjectIO::UINT8,
                         ProjectIO::Channels channels = ProjectIO::SingleChannel);

    // Zeros of the requested size; the default raster for a negative size.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return m_frameCount; }
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
    bool HasSupportOfArbitraryReads() const override { return true; }

private:
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
    int m_frameCount = 1;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    ProjectIO::Channels m_channels = ProjectIO::SingleChannel;
};

// A provider over a new EmptyReader of that description.
VE_API DataProvider OpenEmptyReader(glm::ivec3 size = glm::ivec3(0, 0, 0), int frameCount = 1,
                                    ProjectIO::DataType dataType = ProjectIO::UINT8,
                                    ProjectIO::Channels channels = ProjectIO::SingleChannel);
