#pragma once
#include "common/Result.h"
#include "foundation/voxels/readers/zarr/detail/ZarrArray.h"

#include <glm/vec3.hpp>
#include <string>
#include <vector>

namespace ZarrDetail
{
// What the Zarr reader learns about a store when it opens it: one array, or the
// levels of a multiscale group, with the axes and metadata they share.
struct Store
{
    // Level 0 (full resolution) first.
    std::vector<ArrayMeta> levels;
    std::vector<glm::ivec3> levelSizes;
    Axes axes;
    int frames = 1;
    int channels = 1;
    std::vector<std::string> channelNames;
    glm::vec3 voxelSize = glm::vec3(1.0f, 1.0f, 1.0f);
    std::string voxelUnit;
};

// Opens the store that `path` names: its folder, or its ".zattrs" (or ".zarray")
// file. The folder is an array (".zarray"), or a group whose ".zattrs" describes
// "multiscales": its first multiscale is read, every dataset a level.
//
// Axes come from the multiscale's "axes" (names t, c, z, y, x), an array's
// "_ARRAY_DIMENSIONS", or else from the rank: (y, x), (z, y, x), (c, z, y, x),
// (t, c, z, y, x). Voxel size and unit come from the first dataset's scale and the
// spatial axes' unit, channel names from "omero" channel labels.
//
// Fails with the reason when no volume can be read.
Ve::Result<Store> OpenStore(const std::string& path);
} // namespace ZarrDetail
