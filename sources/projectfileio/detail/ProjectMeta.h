#pragma once
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

namespace ProjectIO
{
// The metadata facade of a project: what is stored about it in its metadata store
// rather than in its container. The storage implementations derive from it.
class ProjectMeta
{
public:
    virtual ~ProjectMeta() = default;

    // The project's metadata store (an accessor without a store when it has none).
    virtual DBAccessor GetDBAccessor() const = 0;

    // Makes `experiment` the current one when the store has that directory; otherwise
    // raises "Specified dbAccessor directory does not exist" and returns false.
    bool UseExperiment(const std::string& experiment);

    std::string GetCurrentExperiment() const;

    // Physical size of one full-resolution voxel (raw key "voxelSize"), (1, 1, 1)
    // when not stored.
    glm::vec3 GetVoxelSize() const;
    bool SetVoxelSize(float x, float y, float z);
    // The unit of the voxel size (raw key "voxelUnit"), empty when counting in voxels.
    std::string GetVoxelUnit() const;

    // The image's own size before padding to the block tree, (0, 0, 0) when unknown.
    glm::ivec3 GetUnpaddedImageDimensions() const;
    bool SetUnpaddedImageDimensions(const glm::ivec3& dimensions);

    std::string GetProjectCreationTime() const;
    // Empty when the project has none.
    std::string GetProjectHash() const;
    // 0 when none.
    uint16_t GetMedianFilterSize() const;

    // Raw keys: "SWCTransform" (identity when absent), "NIfTIAffineTransform" and
    // "DCMBiasAndScale" (zero when absent), "citation".
    glm::mat4 GetSWCTransform() const;
    glm::mat4 GetNIfTIAffine() const;
    glm::vec4 GetDCMBiasAndScale() const;
    std::string GetCitation() const;

    // Sum of all voxel values of a channel (from 0), "estimatedGrayLevelCh" + channel + 1
    // of the current experiment; 0 when absent.
    uint64_t GetTotalGrayLevelEstimate(int channel) const;
    // Grams per gray unit per cubic centimetre ("grayLevelDensityRatio"), the sample's
    // weight in grams ("sampleWeight"), and whether the density-ratio mass model is
    // used ("useDensityRatio"); 0 or false when absent.
    float GetGrayLevelDensityRatio() const;
    bool SetGrayLevelDensityRatio(float ratio);
    float GetSampleWeight() const;
    bool GetUseDensityRatio() const;

    // Mask names ("maskName::" + id) and tags ("maskTags::" + id) of an experiment. An
    // id without a stored name is named by its decimal text.
    std::vector<std::string> GetMaskNamesByIDs(const std::string& experiment,
                                               const std::vector<uint16_t>& ids) const;
    bool RenameMask(const std::string& experiment, const std::string& name, uint16_t id);
    void ResetMaskNames(const std::string& experiment, const std::vector<uint16_t>& ids);
    // In the current experiment.
    void RemoveMaskNameAndTagsByID(uint16_t id);

    // Regions of interest stored as "roiMeta::" + id (int32 id, float32 min x, y, z,
    // float32 max x, y, z; voxel units) in the current experiment, ids ascending.
    std::vector<int32_t> GetRoiIDList() const;
    // Corners of one region; makes `experiment` current first ((0, 0, 0) and the
    // assertion "Specified dbAccessor directory does not exist" when it is not there).
    glm::vec3 GetMinROIPoint(const std::string& experiment, int32_t id);
    glm::vec3 GetMaxROIPoint(const std::string& experiment, int32_t id);

    // Molecular structures placed in an experiment: "pdb::" + name -> 4x4 matrix.
    std::vector<std::string> GetPDBs(const std::string& experiment) const;
    // False when the experiment does not exist.
    bool SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& matrix);
    bool DeletePDB(const std::string& experiment, const std::string& name);
    bool EmbedPDBs(const std::string& experiment);

    // Label texts of an experiment: "labels::" + UTC time ("%Y-%m-%dT%TZ") + text, the
    // text as value. A text is stored once.
    bool CreateLabel(const std::string& experiment, const std::string& text);
    bool DeleteLabel(const std::string& experiment, const std::string& text);

    // Display defaults of the project: "defaultOpticalModel" (int32: 1 absorption,
    // 2 maximum intensity), "windowDefaults" and "contrastDefaults" (text).
    bool ApplyAbsorptionModel();
    bool ApplyMIPModel();
    bool ApplyWindowDefaults(const std::string& text);
    bool ApplyContrastDefaults(const std::string& text);

    // The mask colour map of an experiment ("maskColorMap::1"): an RGBA8 raster of
    // 256 x 256 texels, texel (id mod 256, id / 256) the colour of mask id. Sets the
    // given ids to the given colours (RGBA, 0 to 255); a missing map is made first
    // (every id its label palette colour, id 0 transparent black) when `create` is set
    // or colours are given.
    bool UpdateMaskColorMap(const std::string& experiment, const std::vector<uint16_t>& ids,
                            const std::vector<glm::ivec4>& colors, bool create);

    // Multivariate data sets of an experiment (MultivariateDataLoader.h). Each makes the
    // experiment current first and fails (false, or 0) when it does not exist. An import
    // names its data set under "mvdName" only once the table is stored, so a failed one
    // leaves the earlier data set in view; deleting removes every stored table of the
    // experiment, "mvdName" and "mvdCount".
    bool ImportMultivariateDataCSV(const std::string& experiment, const std::string& path);
    int32_t GetNumberOfMVDPoints(const std::string& experiment);
    bool DeleteMultivariateData(const std::string& experiment);

    // The mesh-review document of an experiment ("meshReview": the int32 length and JsonCpp's
    // compact text the mesh-review markers store). The export writes it to a file as styled
    // JSON; the import stores a file's document when it is an object with a member
    // "meshReview" (false, the store as it was, when it does not parse or has none); the
    // count is that of the entries graded "Good" or "Bad". Each makes the experiment current
    // first and fails (false, or 0) when it does not exist.
    bool ExportMeshReviewJSON(const std::string& experiment, const std::string& path);
    bool ImportMeshReviewJSON(const std::string& experiment, const std::string& path);
    int32_t GetNumberOfReviewedMeshes(const std::string& experiment);
    bool DeleteMeshReview(const std::string& experiment);

    // A hash of the stored blocks ("blockHash"), empty when none was made.
    std::string GetBlockHash() const;

protected:
    // What the project's file says where its store holds nothing (a value stored
    // with the setters wins): voxel size, unit and the image's own size.
    virtual glm::vec3 GetFileVoxelSize() const { return glm::vec3(1.0f); }
    virtual std::string GetFileVoxelUnit() const { return {}; }
    virtual glm::ivec3 GetFileImageDimensions() const { return glm::ivec3(0); }
};
} // namespace ProjectIO
