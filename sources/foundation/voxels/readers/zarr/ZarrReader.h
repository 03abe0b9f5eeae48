#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZarrDetail
{
struct Store;
}

// A Zarr (version 2) store on disk as a volume, read box by box.
//
// The store is named by its folder or by its ".zattrs" file (how a series
// description lists it). It is one array (".zarray"), or a group whose ".zattrs"
// holds "multiscales": then every dataset of the first multiscale is a resolution
// level, the first the full resolution. Axes come from the multiscale's "axes"
// (t, c, z, y, x by name), from an array's "_ARRAY_DIMENSIONS", or else from the
// rank: (y, x), (z, y, x), (c, z, y, x), (t, c, z, y, x). Voxel size and unit come
// from the first dataset's "scale" and the spatial axes' "unit"; channel names from
// the "omero" channel labels.
//
// Chunks: C or F order, "." or "/" as dimension separator, uncompressed or
// compressed with blosc (any of its codecs, with or without shuffle), zlib or gzip;
// chunks that do not exist read as the fill value. Arrays with filters or other
// compressors are refused at open.
//
// Voxels keep the array's element type: 8, 16 and 32-bit integers, half and 32-bit
// floats; signed integers are shifted by half their range into the unsigned type
// (order is kept), doubles narrowed to float, booleans read as 8-bit 0 and 1. At
// most four channels are delivered: the first four unless SetIncludedChannels chose
// others.
//
// A store that cannot be opened is logged and leaves a reader of size 0 with no
// frames and no channels, whose reads return the default raster. Boxes may reach
// beyond the image: what lies outside reads as 0. A chunk that cannot be decoded
// (damaged, cut short, of the wrong size) is logged and reads as 0.
//
// Reads may run on any number of threads at once: each reads the chunk files it
// needs itself. OpenFile and SetIncludedChannels take the reader's mutex; reads made
// while they run see the store and channels before or after, never a mix.
class VE_API ZarrReader : public IReader
{
public:
    ZarrReader();
    ~ZarrReader() override;
    ZarrReader(const ZarrReader&) = delete;
    ZarrReader& operator=(const ZarrReader&) = delete;

    // Opens the store that `path` names (its folder or its ".zattrs" file) and reads
    // its metadata; a store opened before is let go.
    void OpenFile(const std::string& path);

    // The box in voxels of that level. Sizes must be positive, the frame and level
    // those of the store; other requests are logged and give the default raster.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer) override;
    // At level 0.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    // In GetVoxelUnit's unit; (1, 1, 1) when the store does not say.
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    // Chunked arrays serve any box: true once a store is open.
    bool HasSupportOfArbitraryReads() const override;
    int GetResolutionLayersCount() const override;
    // The names of the delivered channels ("omero" labels, else "Channel n").
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    // Indices among the store's channels, in the order delivered; indices outside
    // them are dropped and more than four cut to four, with a warning. An empty
    // list, or one left empty, delivers the first four. Kept across OpenFile.
    void SetIncludedChannels(const std::vector<int>& channels) override;
    // Micrometres are "\xCE\xBCm" (UTF-8); "" when unknown.
    std::string GetVoxelUnit() const override;

private:
    void ChooseChannels();

    mutable std::mutex m_mutex;
    std::shared_ptr<const ZarrDetail::Store> m_store;
    // The store's channel behind each delivered channel.
    std::vector<int> m_channels;
};
