#pragma once
#include "common/Result.h"

#include <cstdint>
#include <vector>

class Raster;
class VoxelProject;

// The cell finder of the block selector's runs: in one channel of the project's selected
// blocks (at full resolution) the voxels above Otsu's threshold of their histogram are
// grouped into 6-connected cells; each cell of at least (c / 4)^3 voxels, c the setting
// "veFindCellSize" (a cell's diameter in voxels), gets a label of its own (1, 2, ...) in the
// project's mask.
// A cell is labelled per block: one that crosses a block's face counts once on each side.
// Main thread; the mask is written before it returns. The number of cells written.
Ve::Result<int> FindCellsIntoMask(VoxelProject& project, int channel);

// The leaf node IDs (at `height`) under each of `nodes` of a tree of `treeK` children.
std::vector<uint64_t> LeavesUnder(const std::vector<uint64_t>& nodes, int treeK, int level,
                                  int height);
