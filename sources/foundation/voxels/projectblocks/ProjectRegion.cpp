#include "foundation/voxels/projectblocks/detail/ProjectRegion.h"

#include "foundation/voxels/projectblocks/detail/ProjectTree.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// How long a block requested from the project's cache is polled for before it is read
// directly. A read that failed, or a block evicted before this caller saw it, would
// otherwise keep the caller polling for good.
constexpr std::chrono::seconds kPollLimit(2);

ProjectTree TreeOf(const ProjectIO::Project& project)
{
    return ProjectTree(project.GetTreeK(), project.GetBlockSize(), project.GetPyramidHeight());
}

Raster ReadSynchronously(ProjectIO::Project& project, const ProjectTree& tree, int frame, int path)
{
    const glm::ivec3 b = tree.GetBlockSize();
    const uint64_t bytesPerVoxel =
        Raster::GetBytesPerVoxel(ProjectIO::DataTypeAndChannelToRasterType(
            project.GetDataType(), project.GetChannelCount()));
    const uint64_t bytes = bytesPerVoxel * uint64_t(b.x) * uint64_t(b.y) * uint64_t(b.z) * 2 + 8;
    MemoryReservation reservation = project.GetReserver().MakeAReservation(bytes);
    return project.GetBlockSynchronous(frame, path, reservation, true);
}

Raster ReadThroughCache(ProjectIO::Project& project, const ProjectTree& tree, int frame, int path)
{
    const auto always = [] { return true; };
    Raster raster = project.GetBlock(frame, path, true, always);
    const auto deadline = std::chrono::steady_clock::now() + kPollLimit;
    while (!raster.Valid())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            // Asking directly answers for good: the block, or why it cannot be read.
            return ReadSynchronously(project, tree, frame, path);
        }
        std::this_thread::yield();
        raster = project.GetBlock(frame, path, false, always);
    }
    return raster;
}

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

Block GetProjectBlockAtPoint(ProjectIO::Project project, int frame, int level,
                             const glm::vec3& point, bool synchronous)
{
    const ProjectTree tree = TreeOf(project);
    const int levelIndex = tree.GetLevelIndexAtPoint(level, point);
    if (levelIndex < 0)
    {
        return Block();
    }
    const int path = tree.GetPath(level, levelIndex);
    Raster raster;
    if (path >= 0 && project.DoesBlockExist(frame, path))
    {
        raster = synchronous ? ReadSynchronously(project, tree, frame, path)
                             : ReadThroughCache(project, tree, frame, path);
    }
    return Block(std::move(raster), tree.GetNodeOffset(level, levelIndex), frame);
}

bool ReadProjectRegion(ProjectIO::Project project, int frame, int level, const glm::vec3& offset,
                       const glm::vec3& size, bool synchronous,
                       const ProjectRegionCallback& callback)
{
    const ProjectTree tree = TreeOf(project);
    if (!tree.HasLevel(level) || !callback || !Finite(offset) || !Finite(size))
    {
        return true;
    }
    const glm::ivec3 b = tree.GetBlockSize();

    // Per axis, the samples s + n * block (n from 0 to count - 1) that lie inside the
    // level: n from first to first + steps - 1. Consecutive samples are one block apart, so
    // each block is met at most once; samples before the level are left out too, as they
    // would only find the level's first block again, which a later sample finds when the
    // box reaches it. Doubles keep huge or far-off boxes from overflowing anything.
    double start[3], first[3], extent[3];
    int64_t steps[3];
    for (int a = 0; a < 3; ++a)
    {
        extent[a] = double(tree.GetLevelExtent(level, a));
        const double count =
            (a < 2 || size.z > 1.0f) ? std::floor(double(size[a]) / double(b[a])) + 2.0 : 1.0;
        start[a] = std::trunc(double(offset[a]) + 0.5);
        first[a] = std::max(0.0, std::ceil(-start[a] / double(b[a])));
        const double last =
            std::min(count - 1.0, std::floor((extent[a] - 1.0 - start[a]) / double(b[a])));
        if (last < first[a])
        {
            return true;
        }
        // At most one step per block of the level.
        steps[a] = int64_t(std::min(last - first[a], extent[a] / double(b[a]))) + 1;
    }
    auto sample = [&](int a, int64_t step) { return start[a] + (first[a] + double(step)) * b[a]; };

    for (int64_t i = 0; i < steps[2]; ++i)
    {
        for (int64_t j = 0; j < steps[1]; ++j)
        {
            for (int64_t n = 0; n < steps[0]; ++n)
            {
                const double q[3] = {sample(0, n), sample(1, j), sample(2, i)};
                if (q[0] < 0.0 || q[1] < 0.0 || q[2] < 0.0 || q[0] >= extent[0] ||
                    q[1] >= extent[1] || q[2] >= extent[2])
                {
                    continue;
                }
                const glm::vec3 p{float(q[0]), float(q[1]), float(q[2])};
                const Block block = GetProjectBlockAtPoint(project, frame, level, p, synchronous);
                if (!block.Valid())
                {
                    continue;
                }
                glm::ivec3 lo, hi;
                bool overlaps = true;
                for (int a = 0; a < 3; ++a)
                {
                    const double begin = double(offset[a]) - double(block.offset[a]);
                    const double end = begin + double(size[a]);
                    lo[a] = int(std::trunc(std::clamp(begin, 0.0, double(b[a]))));
                    hi[a] = int(std::max(std::trunc(std::min(double(b[a]), end)), 0.0));
                    overlaps = overlaps && hi[a] - lo[a] > 0 && hi[a] <= block.GetSize()[a];
                }
                if (!overlaps)
                {
                    continue;
                }
                const Raster piece = block.Crop(lo, hi - lo);
                if (piece.Valid() &&
                    !callback(block, piece, glm::vec3(lo), glm::vec3(hi), glm::vec3(p)))
                {
                    return false;
                }
            }
        }
    }
    return true;
}
