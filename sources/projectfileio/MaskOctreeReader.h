#pragma once
#include "foundation/voxels/raster/DataType.h"
#include "projectfileio/Block.h"
#include "projectfileio/BlockIndex.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <glm/vec3.hpp>

namespace ProjectIO
{
class Project;

// Reads the mask blocks of a project's mask file (the file of the project's current
// experiment) for exports and statistics. Entries are used exactly as stored.
//
//   MaskOctreeReader reader;
//   reader.Init(project, type, channels, blockSize, frames, height);
//   int level = height;
//   MaskBlock block = reader.GetBlockByPoint(0, level, point); // level may drop
//
// A reader belongs to one thread at a time.
class MaskOctreeReader
{
public:
    // Opens the mask file and reads its index. The file must end with the index offset
    // and "INDX" (otherwise the assertion "Vek file is broken." and no blocks).
    // False when there is no usable file.
    bool Init(const Project& project, DataType dataType, Channels channels,
              const glm::ivec3& blockSize, int frameCount, int pyramidHeight);

    // The block's entry holds a record.
    bool DoesBlockExist(int frame, int block) const;

    // The block of `frame` at `level` that contains `point` (voxels of that level).
    // An entry with bit 0 set sends the search up, parent by parent, to the first
    // entry without it; `level` then drops to that block's level, whose offset is
    // still given in voxels of the level asked for. An entry of 0, or a point outside
    // the tree, gives a block without data.
    MaskBlock GetBlockByPoint(int frame, int& level, const glm::vec3& point) const;

    // The R16 block stored for (frame, block), or an invalid raster after the
    // assertion "Failed to read block %lld" when it cannot be read.
    Raster ReadBlock(int frame, int block) const;

    // The file's header names the block size (padded to multiples of 4 as mask blocks
    // are) and the pyramid height given to Init: a mask file of another project's tree
    // would otherwise be read block by block into the wrong places. False without a
    // usable file.
    bool MatchesGeometry() const;

private:
    Qe::FileHandle m_file;
    BlockIndex m_index{BlockIndex::kAbsentInMaskFile};
    glm::ivec3 m_blockSize = glm::ivec3(0);
    int m_pyramidHeight = 0;
    glm::ivec3 m_fileBlockSize = glm::ivec3(0);
    int m_filePyramidHeight = -1;
    bool m_valid = false;
};
} // namespace ProjectIO
