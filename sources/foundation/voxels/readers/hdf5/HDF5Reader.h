#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "foundation/voxels/reader/IReader.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace HDF5Detail
{
class OpenedFile;
}

// HDF5 files as a volume, read box by box at any resolution level.
//
// Imaris-layout files (".ims"): /DataSet/ResolutionLevel l/TimePoint t/Channel c/Data
// give the levels, frames and channels; each channel group's ImageSizeX/Y/Z give the
// image size of its level (the datasets may be padded beyond it); /DataSetInfo/Image
// gives the extents (ExtMin0..2, ExtMax0..2) and Unit from which the voxel size comes,
// /DataSetInfo/Channel c its Name. Attributes may be stored as text (arrays of
// characters, as Imaris writes them) or as numbers.
// Any other HDF5 file: its first dataset, in name order, of two to five dimensions and
// a voxel type is the volume; its last axes are (z,) y, x, preceded by the channel
// axis (four dimensions) or by time and channel (five).
//
// Voxels keep the file's element type: 8, 16 and 32-bit integers, half and 32-bit
// floats; signed integers are shifted by half their range into the unsigned type
// (order is kept) and doubles narrowed to float. At most four channels are
// delivered: the first four unless SetIncludedChannels chose others.
//
// A file that cannot be opened or holds no volume is logged and leaves a reader of
// size 0 with no frames and no channels, whose reads return the default raster.
// Boxes may reach beyond the image: what lies outside reads as 0. A part that fails
// to read (damaged data) is logged and reads as 0; the library's own error printing
// is turned off and its messages go into our log instead.
//
// Reads may run on any number of threads at once (the HDF5 library serialises its
// own calls). OpenFile and SetIncludedChannels take the reader's mutex; reads made
// while they run see the file and channels before or after, never a mix.
class VE_API HDF5Reader : public IReader
{
public:
    HDF5Reader();
    ~HDF5Reader() override;
    HDF5Reader(const HDF5Reader&) = delete;
    HDF5Reader& operator=(const HDF5Reader&) = delete;

    // Closes a file opened before, then opens this one (read only) and reads its
    // sizes, resolution levels, time points, channels and extents.
    void OpenFile(const std::string& path);
    // As OpenFile, saying why a file cannot be used instead of logging it.
    Ve::Status Open(const std::string& path);

    // The box in voxels of that level. Sizes must be positive, the frame and level
    // those of the file; other requests are logged and give the default raster.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer) override;
    // At level 0.
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    // In GetVoxelUnit's unit; (1, 1, 1) when the file does not say.
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    int GetResolutionLayersCount() const override;
    // The names of the delivered channels (Imaris: their Name, else "Channel n").
    std::vector<std::string> GetChannelNames() override;
    std::vector<int> GetIncludedChannels() const override;
    // Indices among the file's channels, in the order delivered; indices outside
    // them are dropped and more than four cut to four, with a warning. An empty
    // list, or one left empty, delivers the first four. Kept across OpenFile.
    void SetIncludedChannels(const std::vector<int>& channels) override;
    HDF5Reader* GetNativeHDF5Reader() override { return this; }
    // Micrometres are "\xCE\xBCm" (UTF-8); "" when unknown.
    std::string GetVoxelUnit() const override;

    // As ReadBlock, but a part that fails to read fails the whole read with its
    // reason (nothing is logged).
    Ve::Result<Raster> ReadBox(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer);

    bool IsImarisLayout() const;
    // The image size of a resolution level; (0, 0, 0) for a level the file lacks.
    glm::ivec3 GetLevelSize(int level) const;
    // The chunk (x, y, z) of a level's datasets as stored (those of its first frame
    // and delivered channel); (0, 0, 0) when they are not chunked or do not open.
    glm::ivec3 GetChunkSize(int level) const;
    // Imaris layout: every delivered channel of every level and frame has a
    // three-dimensional dataset of the file's voxel type that holds the level's
    // image. The reason names the first one that does not.
    Ve::Status CheckImarisDatasets() const;

    // The value range an Imaris file records for a delivered channel (its
    // HistogramMin and HistogramMax at level 0, frame 0); (0, 0) when it records none.
    glm::vec2 GetDataRangeUsage(int channel);
    // The histogram counts an Imaris file stores for a delivered channel (level 0,
    // frame 0), lowest bin first; empty when it stores none.
    std::vector<uint64_t> GetCounts(int channel);

    // The skeletons (filament graphs) the file holds. No layout of them is known, so the
    // graph is always empty and the reason is logged.
    SWCP::Graph GetSWCGraph();

private:
    // Reads the box; a part that fails reads as 0 and is logged, or, with `failure`,
    // is reported there (the first one) instead.
    Raster Read(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer,
                Ve::Status* failure);
    void ChooseChannels();
    int SourceChannel(int channel) const;
    // The open file and the file's channel behind a delivered one (-1: none), taken
    // together under the mutex, with the library's error printing off on this thread.
    std::shared_ptr<HDF5Detail::OpenedFile> Snapshot(int channel, int& source) const;
    // The same with the file's channels behind all delivered ones.
    std::shared_ptr<HDF5Detail::OpenedFile> Snapshot(std::vector<int>& sources) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<HDF5Detail::OpenedFile> m_file;
    // The file's channel behind each delivered channel.
    std::vector<int> m_channels;
};
