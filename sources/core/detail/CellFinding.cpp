#include "core/detail/CellFinding.h"

#include "configsettings/ConfigManager.h"
#include "foundation/memorymanagement/MemoryReservation.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/Project.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
uint16_t Voxel(const Raster& block, int x, int y, int z)
{
    uint16_t value = 0;
    std::memcpy(&value, block.GetScanLinePtr(y, z, false) + size_t(x) * 2, 2);
    return value;
}

// Otsu's threshold of the values of all blocks: the value above which voxels count.
uint16_t OtsuThreshold(const std::vector<Raster>& blocks)
{
    std::vector<uint64_t> histogram(65536, 0);
    uint64_t total = 0;
    for (const Raster& block : blocks)
    {
        const glm::ivec3 size = block.GetSize();
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    ++histogram[Voxel(block, x, y, z)];
        total += uint64_t(size.x) * uint64_t(size.y) * uint64_t(size.z);
    }
    double sum = 0.0;
    for (size_t v = 0; v < histogram.size(); ++v)
        sum += double(v) * double(histogram[v]);
    double below = 0.0, weightBelow = 0.0, best = -1.0;
    uint16_t threshold = 0;
    for (size_t v = 0; v + 1 < histogram.size(); ++v)
    {
        weightBelow += double(histogram[v]);
        if (weightBelow == 0.0)
            continue;
        const double weightAbove = double(total) - weightBelow;
        if (weightAbove == 0.0)
            break;
        below += double(v) * double(histogram[v]);
        const double meanBelow = below / weightBelow;
        const double meanAbove = (sum - below) / weightAbove;
        const double between =
            weightBelow * weightAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best)
        {
            best = between;
            threshold = uint16_t(v);
        }
    }
    return threshold;
}

// The 6-connected groups of voxels above the threshold, each of at least minVoxels a label
// from `next` on; the others stay 0.
Raster LabelBlock(const Raster& block, uint16_t threshold, size_t minVoxels, uint16_t& next)
{
    const glm::ivec3 size = block.GetSize();
    Raster labels = Raster::ConstructEmpty(Raster::R16, size);
    const size_t count = size_t(size.x) * size_t(size.y) * size_t(size.z);
    std::vector<uint8_t> seen(count, 0);
    std::vector<uint32_t> group;
    auto index = [&size](int x, int y, int z)
    { return (size_t(z) * size_t(size.y) + size_t(y)) * size_t(size.x) + size_t(x); };
    const std::array<glm::ivec3, 6> steps = {glm::ivec3(1, 0, 0), glm::ivec3(-1, 0, 0),
                                             glm::ivec3(0, 1, 0), glm::ivec3(0, -1, 0),
                                             glm::ivec3(0, 0, 1), glm::ivec3(0, 0, -1)};
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                if (seen[index(x, y, z)] || Voxel(block, x, y, z) <= threshold)
                    continue;
                group.clear();
                std::vector<glm::ivec3> stack{glm::ivec3(x, y, z)};
                seen[index(x, y, z)] = 1;
                while (!stack.empty())
                {
                    const glm::ivec3 p = stack.back();
                    stack.pop_back();
                    group.push_back(uint32_t(index(p.x, p.y, p.z)));
                    for (const glm::ivec3& step : steps)
                    {
                        const glm::ivec3 q = p + step;
                        if (glm::any(glm::lessThan(q, glm::ivec3(0))) ||
                            glm::any(glm::greaterThanEqual(q, size)) ||
                            seen[index(q.x, q.y, q.z)] || Voxel(block, q.x, q.y, q.z) <= threshold)
                            continue;
                        seen[index(q.x, q.y, q.z)] = 1;
                        stack.push_back(q);
                    }
                }
                if (group.size() < minVoxels || next == 0xFFFF)
                    continue;
                const uint16_t label = next++;
                for (uint32_t at : group)
                {
                    const int gx = int(at % uint32_t(size.x));
                    const int gy = int((at / uint32_t(size.x)) % uint32_t(size.y));
                    const int gz = int(at / (uint32_t(size.x) * uint32_t(size.y)));
                    std::memcpy(labels.GetScanLinePtr(gy, gz, false) + size_t(gx) * 2, &label, 2);
                }
            }
    return labels;
}
} // namespace

std::vector<uint64_t> LeavesUnder(const std::vector<uint64_t>& nodes, int treeK, int level,
                                  int height)
{
    std::vector<uint64_t> current = nodes;
    for (int l = level; l < height; ++l)
    {
        std::vector<uint64_t> children;
        children.reserve(current.size() * size_t(treeK));
        for (uint64_t node : current)
            for (int c = 1; c <= treeK; ++c)
                children.push_back(node * uint64_t(treeK) + uint64_t(c));
        current = std::move(children);
    }
    return current;
}

Ve::Result<int> FindCellsIntoMask(VoxelProject& project, int channel)
{
    std::shared_ptr<BlockSelector> selector = project.GetBlockSelector();
    ROIManager* roi = project.GetROIManager();
    if (!selector || !roi)
        return Ve::Result<int>::Error("the project has no block selection or mask");
    ProjectIO::Project file = project.GetProjectFile();
    const int height = file.GetPyramidHeight();
    const std::vector<uint64_t> leaves =
        LeavesUnder(selector->GetSelectedBlocks(), file.GetTreeK(), selector->GetLevel(), height);
    if (leaves.empty())
        return Ve::Result<int>::Error("no block is selected");
    std::vector<Raster> blocks;
    for (uint64_t leaf : leaves)
    {
        Raster block = file.GetBlockSynchronous(0, int(leaf), MemoryReservation(), false);
        if (!block.Valid())
            return Ve::Result<int>::Error("block " + std::to_string(leaf) + " cannot be read");
        Raster one = block.ConvertToR16Bit(channel);
        if (!one.Valid())
            return Ve::Result<int>::Error("channel " + std::to_string(channel) + " cannot be read");
        blocks.push_back(std::move(one));
    }
    const uint16_t threshold = OtsuThreshold(blocks);
    const float cell = ConfigManager::GetFloatVariable("veFindCellSize");
    const double side = std::isfinite(cell) ? std::clamp(double(cell), 1.0, 200.0) * 0.5 : 1.0;
    const size_t minVoxels = std::max<size_t>(1, size_t(side * side * side / 8.0));
    uint16_t next = 1;
    for (size_t i = 0; i < leaves.size(); ++i)
        roi->SaveMaskBlock(LabelBlock(blocks[i], threshold, minVoxels, next), int(leaves[i]),
                           false);
    roi->WaitForMaskWrites();
    return int(next - 1);
}
