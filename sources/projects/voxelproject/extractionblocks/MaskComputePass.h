#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "projects/voxelproject/extractionblocks/ExtractionBlocks.h"

#include <glm/vec3.hpp>

class VoxelTexture3D;
namespace Qe
{
class Shader;
}

// Voxels of the raster inside the region of interest; -1 for a bound that does not cut the
// block (its watertight side is clear).
struct MaskVoxelRange
{
    glm::ivec3 min{-1};
    glm::ivec3 max{-1};
};

// Runs the "Mask" compute program over `raster` (an enlarged block covering `rasterBox`)
// and writes its verdict back into the raster: with `splitByID` (a 16-bit single-channel
// raster) every voxel becomes its 16-bit label or, with `cullOnly`, its value; otherwise the
// first byte of channel `channel` of every voxel is non-zero exactly when the voxel is
// inside, the raster keeping its type. `maskBlock` (may be null) is the block's mask,
// read when `maskType` is set. The thresholds and window the program also reads are the
// caller's to set on the program beforehand. Refused with a logged error: an invalid
// raster or program, bytes per channel that do not divide the voxel, an empty region,
// labels asked of a raster that is not 16-bit single-channel. GL thread only.
void RunMaskComputePass(Raster& raster, Qe::Shader* maskProgram, VoxelTexture3D* maskBlock,
                        const MaskVoxelRange& voxelRange, const ExtractionBox& rasterBox,
                        const ExtractionBox& regionBox, int channel, int bytesPerChannel,
                        bool splitByID, bool cullOnly, bool maskType);
