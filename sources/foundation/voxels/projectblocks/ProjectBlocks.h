#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/Block.h"
#include "projectfileio/Project.h"

#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>

// What the rest of the system asks of a converted project's block tree without knowing its
// storage (levels, level indices and paths as in ProjectTree). All of it runs on the caller's
// thread and holds no lock.

// The first voxel of the node `levelIndex` of `level`, in voxels of that level (full-
// resolution voxels at the leaf level). The frame is not used: every frame has the same tree.
glm::vec3 GetBlockOffset(ProjectIO::Project project, int frame, int level, int levelIndex);

// The box [offset, offset + size) of one frame at one level, in voxels of that level, as a
// new raster of the project's voxel type and of size trunc(size). Whatever no readable block
// covers (beyond the level, blocks the project lacks or cannot read) stays zero. Blocks are
// read synchronously (memory reserved from the project's budget, see ProjectRegion.h) or
// through the project's cache. A negative or non-finite size, or a project without a voxel
// type, gives the default raster.
Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                      const glm::vec3& size, bool synchronous = false);

// The largest byte at byte positions from.x .. to.x - 1 of the rows (y, z) with from.y <= y <
// to.y and from.z <= z < to.z: for an R8 raster the largest voxel of the box. Rasters of
// wider voxels are searched byte by byte, from.x and to.x counting bytes of a row. The box
// is cut to the raster; an empty box, or an invalid raster, gives 0.
uint8_t GetMaxValue(const Raster& raster, const glm::ivec3& from, const glm::ivec3& to);

// Called with each block of a region walk: the block, the piece of it inside the box, where
// the piece starts and ends inside the block (`lo`, `hi`, in whole voxels), and the point by
// which the block was found. Returning false stops the walk.
using ProjectRegionCallback =
    std::function<bool(const Block& block, const Raster& piece, const glm::vec3& lo,
                       const glm::vec3& hi, const glm::vec3& samplePoint)>;

// Hands every readable block of `level` that overlaps the box [offset, offset + size) (in
// voxels of that level) to `callback`, cut to the overlap, each block once, z slowest and x
// fastest. The box is sampled one block apart from its origin rounded to whole voxels,
// floor(size / block size) + 2 samples along x and y and as many along z when size.z > 1
// (else one layer); samples outside the level are not read. The overlap inside a block is
// trunc(max(0, offset - block offset)) .. max(trunc(min(block size, offset + size - block
// offset)), 0). False when the callback stopped the walk, true otherwise.
bool ReadProjectRegion(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                       const glm::vec3& size, bool synchronous,
                       const ProjectRegionCallback& callback);
