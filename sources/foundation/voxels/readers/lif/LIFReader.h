#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LIFDetail
{
struct Image;
}

// Leica LIF files as a volume of whole z-planes: the first image of the file that
// holds data (in the order of its description). Its x, y, z and time dimensions
// make the volume; of any other dimension (tiles, wavelengths, ...) the first
// element is read.
//
// Samples of up to 8 bits give 8-bit voxels, of up to 16 bits (such as 12-bit
// data) 16-bit voxels as stored, 32-bit integers 32-bit voxels and 32-bit floats
// float voxels. At most four channels are delivered: the first four, or those that
// SetIncludedChannels chose (set it before reading). Voxel sizes are in micrometres,
// from the lengths of the dimensions.
//
// Serves whole planes only: offset (0, 0, z) and size (width, height, n) of planes
// inside the stack, at a frame below GetFrameCount; other boxes are reported and
// give the default raster. A file that is not LIF, damaged, or whose image does not
// fit its memory block is logged and leaves a reader of size 0 with no frames and no
// channels. A plane that cannot be read later (the file changed) is logged and
// reads as zeros. Reads open the file themselves, so planes may be read on several
// threads at once.
class VE_API LIFReader : public IReader
{
public:
    LIFReader();
    ~LIFReader() override;
    LIFReader(const LIFReader&) = delete;
    LIFReader& operator=(const LIFReader&) = delete;

    // Reads the file's description and describes its first image; a file opened
    // before is let go.
    void OpenFile(const std::string& path);

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    // Micrometres; (1, 1, 1) when the file does not say.
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }

private:
    std::shared_ptr<const LIFDetail::Image> Snapshot(std::string* path = nullptr) const;
    // The image's channel behind each delivered channel.
    std::vector<int> DeliveredChannels(const LIFDetail::Image& image) const;

    mutable std::mutex m_mutex;
    std::string m_path;
    std::shared_ptr<const LIFDetail::Image> m_image;
};
