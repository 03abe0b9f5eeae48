#pragma once
#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "projectfileio/Block.h"
#include "projectfileio/Project.h"

#include <glm/vec3.hpp>

// Reading a project's block tree by position rather than by path (see ProjectTree for the
// levels and the numbering). Everything runs on the caller's thread and holds no lock.
//
// Blocks are read in one of two ways. Synchronously: the caller reserves bytes per voxel x
// block voxels x 2 + 8 bytes from the project's budget (waiting while it is full) and reads
// and decodes the block itself; the block then stays in the project's cache. Otherwise the
// block is requested from the project's cache, whose own workers read it, and polled for;
// a block that has not arrived after a while (it failed to read, or was evicted before the
// caller saw it) is read synchronously once. Blocks the project does not hold are not asked
// for at all.

// The block of `level` whose cells contain `point` (in voxels of that level; points before
// the level or beyond it fall into its first or last block along that axis), with its
// offset in voxels of the level and `frame` as its time point. The raster is not Valid when
// the project has no such block, cannot read it, or has no such level.
Block GetProjectBlockAtPoint(ProjectIO::Project project, int frame, int level,
                             const glm::vec3& point, bool synchronous);
