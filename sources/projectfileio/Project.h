#pragma once
#include "common/VeApi.h"
#include "foundation/memorymanagement/MemoryReserver.h"
#include "foundation/voxels/raster/DataType.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/ProjectStatus.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

namespace ProjectIO
{
class BlockFill;
class ProjectImpl;

// A small value handle on an open project: its blocks, its conversion status and its
// metadata. Copies share one implementation; the project closes when the last handle
// goes. A default-constructed handle is unopened: its status is PS_CLOSED, its block
// size (0, 0, 0), and its operations do nothing.
//
//   Project project = ProjectIO::OpenProject("/data/brain/brain.veg");
//   project.GetBlock(0, 0, true, [] { return true; });      // queues the read
//   Raster root;
//   while (!(root = project.GetBlock(0, 0, false, {})).Valid()) { /* next frame */ }
class VE_API Project
{
public:
    Project() = default;
    explicit Project(std::shared_ptr<ProjectImpl> impl);

    // Lets go of this handle; the project closes (pending blocks written, index and
    // metadata saved) when no other handle holds it.
    void Close();
    ProjectStatus GetStatus() const;

    // Conversion. Init sizes a new project (header, index for frameCount frames of
    // (8^(height+1) - 1) / 7 blocks) and starts converting. AddBlock hands one block
    // over: it is compressed and appended on the project's own workers and readable
    // at once; keep also holds it in the block cache. In a project that is not
    // converting, a frame at or beyond the frame count grows the index, and the frame
    // count rises once the root block (path 0) of that frame is stored. Wait returns
    // when every block added so far is on disk. FinilizeConversion writes the index
    // and its trailer and ends the conversion.
    void Init(DataType dataType, Channels channels, const glm::ivec3& blockSize, int frameCount,
              int pyramidHeight);
    bool AddBlock(Raster block, int frame, int path, MemoryReservation reservation, bool keep);
    // Whether a converting project takes blocks of this many bytes before their planes are
    // all in, and hands one over so: it compresses what `fill` says is in, reads of the
    // block wait until all is, and it is not kept in the block cache.
    bool TakesUnfilledBlocks(uint64_t blockBytes) const;
    bool AddUnfilledBlock(Raster block, int frame, int path, MemoryReservation reservation,
                          std::shared_ptr<const BlockFill> fill);
    void Wait();
    void FinilizeConversion();

    // Reads and decodes a block on the calling thread and attaches the reservation to
    // it; keep holds it in the cache, otherwise the cache lets go of it. An invalid
    // raster when the block is not stored or cannot be read.
    Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation, bool keep);
    // The block when it is held in memory; otherwise an invalid raster, and with
    // `request` a read is queued (once) on the project's workers. The read first asks
    // stillWanted (on a worker thread) and is skipped when it answers false, so that a
    // later request queues it again. Callers poll with request false. A stored block
    // whose record cannot be read is retried by later requests; after the third failed
    // read it is logged once and treated as absent (DoesBlockExist false) until a new
    // version of it is stored.
    Raster GetBlock(int frame, int block, bool request, std::function<bool()> stillWanted);
    // GetBlock for the image block together with its mask block: the mask block is
    // read from the current experiment's mask file at `maskEntry` (the mask editor's
    // own index entry of the block, 0 when it holds no record) on the same read job and
    // held, so that GetMaskBlockRaster of (frame, block) answers from memory once the
    // image block is valid. An entry of 0 or 1 gives a mask block of label 0; bit 0 of
    // a larger entry (the editor's mark) is ignored. A mask record that cannot be read
    // is logged; the image block is still returned.
    Raster GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                            std::function<bool()> stillWanted);
    bool DoesBlockExist(int frame, int block) const;

    // Header.
    glm::ivec3 GetBlockSize() const;
    int GetPyramidHeight() const;
    int GetFrameCount() const;
    // 8: every container is an octree.
    int GetTreeK() const;
    DataType GetDataType() const;
    Channels GetChannelCount() const;
    // The names the file gives its channels, else "Channel 1", "Channel 2", ...
    std::vector<std::string> GetChannelNames() const;

    // Geometry.
    glm::vec3 GetVoxelSize() const;
    void SetVoxelSize(float x, float y, float z);
    std::string GetVoxelUnit() const;
    // Block size * 2^height per axis (z unscaled in a tree of arity 4).
    glm::ivec3 GetProjectDimensionsInUnitVoxels() const;
    // Voxel size * dimensions in unit voxels.
    glm::vec3 GetProjectDimensions() const;
    void SetUnpaddedImageDimensions(const glm::ivec3& dimensions);
    glm::ivec3 GetUnpaddedImageDimensions() const;

    // Memory: the budget of the project's block memory (its limit is the cache size).
    MemoryReserver GetReserver() const;
    // Remembered; the budget is raised to it at the next reservation.
    void SetMinCacheSize(uint64_t bytes);
    uint64_t GetCacheSize() const;
    uint64_t GetMaxCacheSize() const;
    void SetCacheSize(uint64_t bytes);

    // Metadata.
    DBAccessor GetDBAccessor() const;
    std::string GetCurrentExperiment() const;
    // Makes `experiment` the current one of every copy of the store's accessor when the
    // store has that directory; otherwise raises "Specified dbAccessor directory does not
    // exist" and returns false.
    bool UseExperiment(const std::string& experiment);
    // The container's stem.
    std::string GetProjectName() const;
    std::string GetProjectCreationTime() const;
    std::string GetProjectHash() const;
    uint16_t GetMedianFilterSize() const;
    std::filesystem::path GetPathToVegFile() const;
    // The mask file of the current experiment: stem + ".vek" for "default", stem + "_"
    // + experiment + ".vek" otherwise, beside the container; empty without a project.
    std::filesystem::path GetPathToVekFile() const;
    std::string GetCitation() const;
    glm::mat4 GetSWCTransform() const;
    glm::mat4 GetNIfTIAffine() const;
    glm::vec4 GetDCMBiasAndScale() const;
    uint64_t GetTotalGrayLevelEstimate(int channel) const;
    float GetGrayLevelDensityRatio() const;
    void SetGrayLevelDensityRatio(float ratio);
    float GetSampleWeight() const;
    bool GetUseDensityRatio() const;
    void ApplyAbsorptionModel();
    void ApplyMIPModel();
    void ApplyWindowDefaults(const std::string& text);
    void ApplyContrastDefaults(const std::string& text);
    std::string GetBlockHash() const;
    // Hashes every stored block and keeps it as the block hash.
    std::string CreateBlockHash();
    // Estimates a histogram of every channel from the low-resolution blocks of frame 0
    // and stores it under the raw key "estimatedHistogram": 256 bins of four floats,
    // one per channel (0 for channels the project lacks), each the fraction of the
    // channel's sampled voxels in that bin. Values are binned over the data type's full
    // range (16-bit value >> 8, 32-bit >> 24, floats clamped to 0..1). Returns the bins;
    // 256 zero bins (and nothing stored) without a readable block.
    std::vector<glm::vec4> EstimateHistogram();

    // Masks. GetAllMaskIDs reads the mask file stem + suffix + ".vek" (suffix empty for
    // "default", else "_" + experiment): the distinct non-zero ids, ascending, of the
    // record of block 0 of frame 0; none when the file is missing, has no "INDX"
    // trailer or no such record.
    std::vector<uint16_t> GetAllMaskIDs(const std::string& experimentSuffix) const;
    // The 16-bit mask block of the current experiment, read synchronously and held.
    Raster GetMaskBlockRaster(int frame, int block);
    void DeleteMaskBlocks(const std::vector<int>& blocks, int frame);
    void DeleteAllMaskBlocks();
    std::vector<std::string> GetMaskNamesByIDs(const std::string& experiment,
                                               const std::vector<uint16_t>& ids) const;
    void RenameMask(const std::string& experiment, const std::string& name, uint16_t id);
    void ResetMaskNames(const std::string& experiment, const std::vector<uint16_t>& ids);
    void RemoveMaskNameAndTagsByID(uint16_t id);
    void UpdateMaskColorMap(const std::string& experiment, const std::vector<uint16_t>& ids,
                            const std::vector<glm::ivec4>& colors, bool create);

    // Regions of interest, structures and labels of the metadata store.
    std::vector<int32_t> GetRoiIDList() const;
    glm::vec3 GetMinROIPoint(const std::string& experiment, int32_t id);
    glm::vec3 GetMaxROIPoint(const std::string& experiment, int32_t id);
    std::vector<std::string> GetPDBs(const std::string& experiment) const;
    bool SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& matrix);
    bool DeletePDB(const std::string& experiment, const std::string& name);
    // Copies into the store, as "embeddedPDBs::" + name, every listed structure whose
    // download cache "<name>.bin" the ProgramData root holds, so that the project carries
    // its structures; false when the experiment does not exist or a cache file or a
    // write fails.
    bool EmbedPDBs(const std::string& experiment);
    bool CreateLabel(const std::string& experiment, const std::string& text);
    // Multivariate data sets of an experiment: a CSV file imported as a table named
    // after its stem (replacing one of that name; "mvdName" and "mvdCount" then describe
    // it), the row count of the last import (0 when none), and the deletion of every
    // stored table with both entries. False or 0 when the experiment does not exist or
    // the file holds no table (the reason is logged).
    bool ImportMultivariateDataCSV(const std::string& experiment, const std::string& path);
    int32_t GetNumberOfMVDPoints(const std::string& experiment);
    bool DeleteMultivariateData(const std::string& experiment);
    bool DeleteLabel(const std::string& experiment, const std::string& text);
    // The mesh-review document of an experiment exported to and imported from a JSON file,
    // the count of its graded meshes, and its deletion.
    bool ExportMeshReviewJSON(const std::string& experiment, const std::string& path);
    bool ImportMeshReviewJSON(const std::string& experiment, const std::string& path);
    int32_t GetNumberOfReviewedMeshes(const std::string& experiment);
    bool DeleteMeshReview(const std::string& experiment);

private:
    // The tests reach the shared back end (null when unopened) through it.
    friend struct ProjectTestAccess;
    std::shared_ptr<ProjectImpl> m_impl;
};
} // namespace ProjectIO
