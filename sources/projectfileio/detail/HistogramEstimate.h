#pragma once
#include <glm/vec4.hpp>
#include <vector>

namespace ProjectIO
{
class ProjectImpl;

// The estimated histogram of a project's image: 256 bins of one float per channel
// (channels beyond the project's stay 0), each the fraction of that channel's
// sampled voxels that fall into the bin, so a channel's bins add up to 1.
//
// It is taken from the low-resolution blocks of frame 0: every block of the finest
// level with at most 64 blocks (level min(H, 2)), which cover the whole image at
// 1/64 of the blocks' voxels or fewer. Only voxels that lie over the image count (the
// padding of the block tree is left out when the image size is known). Values are
// binned over the full range of the data type: value >> 8 for 16-bit data, >> 24 for
// 32-bit data, floor(v * 256) of v clamped to 0..1 for float and half-float data.
// A block that is not stored or cannot be read is skipped; a project without any
// readable block gives 256 zero bins.
std::vector<glm::vec4> EstimateProjectHistogram(ProjectImpl& project);
} // namespace ProjectIO
