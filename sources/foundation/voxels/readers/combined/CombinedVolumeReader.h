#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/reader/IReader.h"
#include "projectfileio/Project.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"

#include <array>
#include <filesystem>
#include <map>

class CombinedReaderServices;

// The two projects open in the application (the bound one first, the attached one
// second) as one volume: the world-space box that holds both, resampled on a regular
// grid, with the channels of both side by side or, stitched, the larger of both in the
// same channels. Values come from each project's full-resolution blocks. Values of
// different voxel types are not rescaled; float volumes read as zeros. One reading
// thread at a time.
class VE_API CombinedVolumeReader : public IReader
{
public:
    // One project: its container and its placement in the world.
    struct Input
    {
        std::filesystem::path path;
        UserCoordinateFrameTransformation transformation;
    };

    // The bound and the attached project of the application; an empty volume, with an
    // error logged, when either is missing.
    explicit CombinedVolumeReader(CombinedReaderServices* core);
    CombinedVolumeReader(const Input& first, const Input& second);
    ~CombinedVolumeReader() override;

    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
    glm::ivec3 GetSize() const override;
    int GetFrameCount() const override;
    ProjectIO::DataType GetDataType() const override;
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return false; }
    float GetSampleMagnitude() const override { return m_magnitude; }
    // Output voxels along the combined box's diagonal; changes the size and the step.
    void SetSampleMagnitude(float magnitude) override;
    void SetStitchMode(bool stitch) override { m_stitch = stitch; }

private:
    void Build(const Input& first, const Input& second);
    bool Usable() const;

    std::array<ProjectIO::Project, 2> m_projects;
    std::array<glm::mat4, 2> m_inverse{glm::mat4(1.0f), glm::mat4(1.0f)};
    std::array<glm::vec3, 2> m_boxMin{};
    std::array<glm::vec3, 2> m_boxMax{};
    std::array<glm::vec3, 2> m_voxelSize{};
    std::array<UserCoordinateFrameTransformation, 2> m_transformations;
    std::array<OctreeDriver, 2> m_drivers;
    glm::vec3 m_min{3.4028235e38f};
    glm::vec3 m_max{-3.4028235e38f};
    glm::vec3 m_direction{0.0f};
    glm::vec3 m_step{0.0f};
    float m_magnitude = 0.0f;
    bool m_stitch = false;
    // Per output channel slot: what the last frame of a shorter project held at each
    // position of the last request, repeated in the later frames.
    std::map<int, Raster> m_frameCache;
};
