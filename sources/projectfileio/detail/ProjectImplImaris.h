#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "projectfileio/detail/ImarisPyramid.h"
#include "projectfileio/detail/ProjectImplCommon.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class HDF5Reader;
class TaskManager;

namespace ProjectIO
{
class MetadataStore;

// The Imaris back end: an Imaris file (.ims, HDF5) opened as a read-only project. Its
// resolution levels serve the tree's levels (those it lacks are built from finer ones
// by the halving rule of a conversion), its time points are the frames, its first four
// channels the channels, and voxel size, unit and channel names come from the file.
// Blocks are read through the HDF5 reader on the project's own workers; the file is
// never written. The metadata store lies beside the file as for a container. Layout
// and rules: docs/project-storage.md, "Imaris files".
class VE_API ProjectImplImaris : public ProjectImplCommon
{
public:
    // A given tree instead of the one chosen from the file's size and chunks (tests).
    struct Options
    {
        glm::ivec3 blockSize{0, 0, 0};
        int pyramidHeight = 0;
    };

    ~ProjectImplImaris() override;
    ProjectImplImaris(const ProjectImplImaris&) = delete;
    ProjectImplImaris& operator=(const ProjectImplImaris&) = delete;

    // The reason names what is wrong with the file (it is not HDF5, is cut short,
    // lacks a dataset, holds absurd sizes, ...).
    static Ve::Result<std::shared_ptr<ProjectImplImaris>> Open(const std::filesystem::path& path);
    static Ve::Result<std::shared_ptr<ProjectImplImaris>> Open(const std::filesystem::path& path,
                                                               const Options& options);

    const ImarisPyramid& GetPyramid() const { return m_pyramid; }

    // ProjectImpl. Writing the container (Init, AddBlock, FinilizeConversion) is
    // refused with an error; metadata is written to the store.
    ProjectStatus GetStatus() const override { return m_status.load(); }
    void Init(DataType dataType, Channels channels, const glm::ivec3& blockSize, int frameCount,
              int pyramidHeight) override;
    bool AddBlock(Raster block, int frame, int path, MemoryReservation reservation,
                  bool keep) override;
    void Wait() override {}
    void FinilizeConversion() override;
    Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation,
                               bool keep) override;
    Raster GetBlock(int frame, int block, bool request, std::function<bool()> stillWanted) override;
    // Every block of the tree exists (those beyond the image hold zeros).
    bool DoesBlockExist(int frame, int block) const override;
    glm::ivec3 GetBlockSize() const override;
    int GetPyramidHeight() const override;
    int GetFrameCount() const override;
    int GetTreeK() const override { return 8; }
    DataType GetDataType() const override { return m_dataType; }
    Channels GetChannelCount() const override { return m_channels; }
    // The Imaris file.
    std::filesystem::path GetPathToVegFile() const override { return m_path; }
    std::vector<std::string> GetChannelNames() const override { return m_channelNames; }
    DBAccessor GetDBAccessor() const override;
    // XXH64 over the voxels of every finest-level block that holds image (block
    // number, then its bytes), in block-number order; empty when a block cannot be
    // read.
    std::string CreateBlockHash() override;
    bool IsOwnThread() const override;

protected:
    glm::vec3 GetFileVoxelSize() const override { return m_voxelSize; }
    std::string GetFileVoxelUnit() const override { return m_voxelUnit; }
    glm::ivec3 GetFileImageDimensions() const override { return m_pyramid.GetImageSize(); }

private:
    explicit ProjectImplImaris(const std::filesystem::path& path);
    void OpenMetadata();
    void Close();
    void RefuseWriting(const char* what) const;

    // The block of a tree path, read or built; logged and invalid when it fails.
    Raster ReadNode(int frame, int path);
    // A node's voxels: zeros beyond the image, the file level of its resolution, or
    // built from the finer nodes of its source level by halving.
    Ve::Result<Raster> Build(int frame, const ImarisPyramid::Node& node);
    // A tree node held in the cache, else built.
    Ve::Result<Raster> HeldOrBuild(int frame, const ImarisPyramid::Node& node);
    // frame * blocks per frame + path; -1 outside the frames and the tree.
    int64_t BlockNumber(int frame, int path) const;
    uint64_t RawBlockSize() const;

    std::filesystem::path m_path;
    std::unique_ptr<HDF5Reader> m_reader;
    ImarisPyramid m_pyramid;
    DataType m_dataType = UINT8;
    Channels m_channels = SingleChannel;
    Raster::DataType m_rasterType = Raster::R8;
    int m_frames = 0;
    glm::vec3 m_voxelSize{1.0f, 1.0f, 1.0f};
    std::string m_voxelUnit;
    std::vector<std::string> m_channelNames;

    std::atomic<ProjectStatus> m_status{PS_CLOSED};
    std::unique_ptr<MetadataStore> m_meta;
    // Declared last: stopped first, before anything its jobs use goes away.
    std::unique_ptr<TaskManager> m_pool;
};
} // namespace ProjectIO
