#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TIFFDetail
{
struct StackLayout;
}

// TIFF files as a volume of whole z-planes. One file: its pages are the z-planes of
// one frame, or, for an ImageJ hyperstack, its pages are split into channels, slices
// and time frames as its description says. Several files: either each file is one
// time frame holding such a stack (stackPerFile), or each file is one z-plane of a
// single frame. Pages of reduced resolution (thumbnails) are not part of the stack.
//
// Voxels keep the files' element type: 8, 16 and 32-bit integers, half, 32-bit and
// 64-bit floats (narrowed to 32-bit). Signed integers are shifted by half their
// range into the unsigned type, so their order is kept; min-is-white integers are
// inverted; fewer than 8 bits are scaled to 8; palette pages give red, green and
// blue. Each sample of a pixel and each channel page of a hyperstack is a channel;
// at most four are delivered: the first four unless SetIncludedChannels chose others.
// Voxel size and unit come from the ImageJ description (unit, spacing) or else the
// resolution tags; micrometres are "\xCE\xBCm" (UTF-8).
//
// A first file that cannot be used (missing, empty, not TIFF, truncated, of a layout
// not supported or of planes larger than memory) is logged and leaves a reader of
// size 0 with no frames and no channels, whose reads return the default raster. A
// plane of a later file that cannot be read is logged at each read and reads as
// zeros; one of another width or height gives the part both share, with a warning.
//
// Any number of reads may run at once: each opens its own handle on the file.
// OpenFile, OpenFiles and SetIncludedChannels take the reader's mutex; reads made
// while they run see the layout before or after, never a mix.
class VE_API TIFFReader : public IReader
{
public:
    TIFFReader();
    ~TIFFReader() override;
    TIFFReader(const TIFFReader&) = delete;
    TIFFReader& operator=(const TIFFReader&) = delete;

    // One file, multi-page or hyperstack: OpenFiles with that file alone.
    void OpenFile(const std::string& path);
    // Reads the first file's layout. `stackPerFile` is turned on when the first file
    // has more than one page or the list holds a single file.
    void OpenFiles(const std::vector<std::string>& files, bool stackPerFile);

    // Whole planes only: offset (0, 0, z) and size (width, height, n) of planes inside
    // the stack, at a frame below GetFrameCount. Other boxes are reported and read as
    // the default raster.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    // Of uncompressed pages only the rows' bytes are read; compressed strips and tiles
    // that hold them are decoded whole. A plane that cannot be read is logged and false.
    bool ReadPlaneRows(int z, int y0, int y1, int frame, Raster& into) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    // In GetVoxelUnit's unit; (1, 1, 1) when the files do not say.
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    // "Channel n" by the delivered channels' indices among the file's channels.
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    // Indices among the file's channels, in the order delivered; indices outside them
    // are dropped and more than four cut to four, with a warning. An empty list, or
    // one left empty, delivers the first four.
    void SetIncludedChannels(const std::vector<int>& channels) override;
    std::string GetVoxelUnit() const override;

private:
    void ChooseChannels();
    // The layout and channel choice of an opened stack, or no layout when nothing usable
    // was opened (the failure was logged then).
    std::pair<std::shared_ptr<const TIFFDetail::StackLayout>, std::vector<int>>
    OpenedLayout() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<const TIFFDetail::StackLayout> m_layout;
    // The file's channel behind each delivered channel.
    std::vector<int> m_channels;
};
