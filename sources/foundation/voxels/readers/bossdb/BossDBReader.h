#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Json
{
class Value;
}

// A box of one experiment of the BossDB service (a remote volumetric database
// behind a REST API, see BossDBSettings) read as a volume of one frame, block by
// block; also the browsing of the service: collections, their experiments, the
// channels of an experiment and a channel's bit depth.
//
// OpenExperiment reads the experiment, its coordinate frame and its channels
// (channels of "uint64" voxels are left out); reads then fetch blosc-compressed
// cut-outs of the box. Offsets and sizes of reads are relative to the box; what a
// read asks for beyond the box reads as 0 and is not requested. A read delivers
// the opened channel, or with SetIncludedChannels the listed channels (indices
// into GetChannelNames) side by side, at most four, all of the reader's voxel type.
//
// Every request waits at most the settings' time limit. A cut-out that fails is
// asked again after the settings' pause, a bounded number of times; an answer with
// the service's code 2000 (box too large) is fetched as eight octants, split at
// most three times. A read that cannot be completed, or whose answer is not the
// box's voxels, is logged and returns the default raster. Failed metadata requests
// are logged and read as empty answers.
//
// Reads may run on several threads at once; OpenExperiment and SetIncludedChannels
// must not run while others use the reader. Copies are independent readers.
class VE_API BossDBReader : public IReader
{
public:
    BossDBReader();
    BossDBReader(const BossDBReader& other);
    BossDBReader& operator=(const BossDBReader& other);
    ~BossDBReader() override;

    // The box [offset, offset + size) of the experiment's coordinate frame, in its
    // voxels; offset not negative, size positive. Replaces what an earlier call read.
    void OpenExperiment(const std::string& collection, const std::string& experiment,
                        const std::string& channel, glm::ivec3 offset, glm::ivec3 size);

    // Browsing: the names the service lists; empty when the request fails.
    std::vector<std::string> GetCollections();
    std::vector<std::string> GetCollectionExperiments(const std::string& collection);
    std::vector<std::string> GetCollectionExperimentsChannels(const std::string& collection,
                                                              const std::string& experiment);
    // 8, 16, 32 or 64 by the channel's datatype (any case); 0 for others or failures.
    int GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                           const std::string& channel);

    using IReader::ReadBlock;
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    using IReader::GetVoxelDimensions;
    // The coordinate frame's voxel sizes (whole numbers) in GetVoxelUnit; 1 for
    // each that it does not give.
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    // At most 4.
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    // The experiment's channels that can be read, in the service's order.
    std::vector<std::string> GetChannelNames() override { return m_channelNames; }
    // Also sets the channel count to the list's length.
    void SetIncludedChannels(const std::vector<int>& channels) override;
    int GetVolumeCount() const override { return 1; }
    // "nm", "\xC2\xB5m" (UTF-8), "mm", "cm", or the service's unit as given.
    std::string GetVoxelUnit() const override { return m_voxelUnit; }

    // Extent of the experiment's coordinate frame in voxels.
    virtual glm::ivec3 GetTotalSize() const { return m_totalSize; }

private:
    // Answers are never changed once read, so copies may share them.
    using JsonPtr = std::shared_ptr<const Json::Value>;

    // The answer of a GET as JSON; null (a null pointer) when it failed.
    JsonPtr GetJsonRequest(const std::string& url) const;
    // The box at `offset` (coordinate-frame voxels) of kept channel `index`; the
    // default raster when it cannot be had.
    Raster GetRasterFromRequest(glm::ivec3 offset, glm::ivec3 size, int frame, int index,
                                Raster::DataType type, int splits = 0) const;
    // The same box assembled from its eight octants.
    Raster GetRasterChunksFromRequest(glm::ivec3 offset, glm::ivec3 size, int frame, int index,
                                      Raster::DataType type, int splits) const;
    // The channel indices a read fetches; empty, after an error, when it cannot read.
    std::vector<int> ChannelsToRead() const;

    std::string m_collection;
    std::string m_experiment;
    std::string m_channel;
    JsonPtr m_experimentDescription;
    JsonPtr m_coordinateFrameDescription;
    std::vector<std::string> m_channelNames;
    std::vector<JsonPtr> m_channelDescriptions;
    int32_t m_channelCount = 0;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    // Whether m_dataType was taken from the open experiment.
    bool m_dataTypeKnown = false;
    std::string m_voxelUnit;
    glm::ivec3 m_totalSize = glm::ivec3(0, 0, 0);
    glm::ivec3 m_offset = glm::ivec3(0, 0, 0);
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
};
