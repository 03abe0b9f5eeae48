#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/IReader.h"
#include "projectfileio/Project.h"

#include <mutex>
#include <vector>

// A converted project read back as a volume: any box of any frame at full resolution,
// assembled from the project's finest blocks (GetCustomBlock), so projects can feed
// filters, conversions and exports like any other source.
//
// The volume's size is the image the project was converted from when the project records
// it, else the whole tree at full resolution. Boxes may reach beyond it: they read what the
// project holds there (the padding of the tree) and zeros outside the tree. Block memory is
// reserved from the project's budget while a block is read.
//
// Channels: all of the project's, or those SetIncludedChannels chose (by index, in the
// order given, at most four; indices the project does not have are logged and left out; an
// empty choice means all).
//
// Reads may run on any number of threads at once. A read whose size is not positive in
// every axis, or whose frame the project does not have, is logged and gives the default
// raster.
class VE_API ProjectExtractorReader : public IReader
{
public:
    explicit ProjectExtractorReader(ProjectIO::Project project);

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    // The list as last given.
    std::vector<int> GetIncludedChannels() const override;
    void SetIncludedChannels(const std::vector<int>& channels) override;

private:
    // Under m_mutex.
    void ChooseChannels();

    ProjectIO::Project m_project;
    mutable std::mutex m_mutex;
    // The project's channels delivered, in order.
    std::vector<int> m_channels;
};
