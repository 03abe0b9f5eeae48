#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

class VoxelTexture3D;

// The last steps of automatic counting on one tile's distance field: climbers seeded on a
// grid of the kernel's spacing walk, each step, to the rounded centre of the largest values
// of the window of that spacing around them, until they stand still (at most 201 steps); a
// climber ending inside a cell (a value of 128 or more) yields the world position of its
// voxel centre. On the GPU ("Climber.cs", the synchronous count) and on the CPU (the
// background count) the rule and the positions are the same. MergePoints makes one point
// per cell of the climbers' end points.
//
// The climbs and the merge read only the sizes given at construction; ClimbOnCpu and
// MergePoints may run on any thread, the GPU climb on the GL thread only. The progress
// fields are advanced by MergePoints only and may be read from another thread meanwhile.
class VE_API PeakClimber
{
public:
    // voxelSize: the physical size of a full-resolution voxel; kernelSize: the cell size in
    // full-resolution voxels per axis.
    PeakClimber(const glm::vec3& voxelSize, const glm::vec3& kernelSize);

    void SetInputs(std::shared_ptr<VoxelTexture3D> texture, std::shared_ptr<Raster> raster,
                   const glm::vec3& tileCentre, const glm::vec3& scale);
    // The merged points of the tile set by SetInputs.
    std::vector<glm::vec3> ClimbOnGpu();
    // ClimbOnGpu's points computed on the CPU from the raster set by SetInputs (the texture
    // is not read): the GPU's window limit and the order in which its climbers are read
    // back, so that the merge makes the same cells. For software renderers, on which the
    // compute program costs far more per climber than this loop.
    std::vector<glm::vec3> ClimbOnCpuAsOnGpu();
    // The unmerged end points of the climbers over an 8-bit distance field, in seed order:
    // x outermost, z innermost. tileCentre is the world position of the raster's centre.
    std::vector<glm::vec3> ClimbOnCpu(const Raster& raster, const glm::vec3& tileCentre,
                                      const glm::vec3& scale) const;
    // One point per cell; see PeakClimberMerge.cpp.
    std::vector<glm::vec3> MergePoints(const std::vector<glm::vec3>& points);

    // m_progressDone x 0.2 / m_progressTotal + m_progressBase; nothing resets it.
    float GetProgress() const;

    // Seed spacing in node voxels: the kernel over the scale, truncated, at least 1.
    static glm::ivec3 Spacing(const glm::vec3& kernel, const glm::vec3& scale);
    // The merge radius in world units: the kernel along x in world units.
    float MergeRadius() const;

private:
    // The end points inside cells of the climbers seeded on the raster at the spacing,
    // each window reaching `reach` voxels around its climber, in seed order: x outermost,
    // or with zOutermost z outermost.
    std::vector<glm::vec3> Climb(const Raster& raster, const glm::vec3& tileCentre,
                                 const glm::vec3& scale, const glm::ivec3& reach,
                                 bool zOutermost) const;
    glm::vec3 WorldPoint(const glm::ivec3& voxel, const glm::ivec3& size) const;

    std::shared_ptr<VoxelTexture3D> m_texture;
    std::shared_ptr<Raster> m_raster;
    glm::vec3 m_voxelSize;
    glm::vec3 m_kernelSize;
    glm::vec3 m_scale{0.0f};
    glm::vec3 m_tileCentre{0.0f};
    std::atomic<float> m_progressBase{0.0f};
    std::atomic<uint64_t> m_progressDone{0};
    std::atomic<uint64_t> m_progressTotal{1};
};
