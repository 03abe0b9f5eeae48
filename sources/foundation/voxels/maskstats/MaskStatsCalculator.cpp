#include "foundation/voxels/maskstats/MaskStatsCalculator.h"

#include "foundation/voxels/maskstats/detail/MaskStatsAccumulator.h"
#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "logging/Print.h"
#include "projectfileio/MaskOctreeReader.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace
{
using MaskStatsDetail::BlockPiece;

// The measured box in full-resolution voxels of the block tree.
struct Region
{
    glm::vec3 origin{0.0f};
    glm::vec3 size{0.0f};
};

// The voxels whose centres lie in the box [min, max] (corners relative to the volume's
// centre), within the volume. Voxel i of an axis of n voxels has its centre at i + 0.5 -
// n / 2, so the first is the nearest whole number to min + n / 2 with halves rounded down,
// the last likewise for max. Truncating the corners toward zero instead would move every
// corner below the centre by one voxel, so that the voxels counted were not those drawn.
Region VoxelsOfBox(const glm::vec3& min, const glm::vec3& max, const glm::vec3& dimensions)
{
    Region region;
    for (int a = 0; a < 3; ++a)
    {
        const double half = 0.5 * double(dimensions[a]);
        const double first = std::max(0.0, std::ceil(double(min[a]) + half - 0.5));
        const double last =
            std::min(double(dimensions[a]) - 1.0, std::floor(double(max[a]) + half - 0.5));
        region.origin[a] = float(first);
        region.size[a] = float(std::max(0.0, last - first + 1.0));
    }
    return region;
}

// Mask voxel of each overlap voxel along one axis: the overlap voxel i lies at
// scale * (i + start + blockOffset - maskOffset) in the mask block, -1 where that is
// outside it.
std::vector<int> MaskAxis(int count, float scale, float start, float blockOffset, float maskOffset,
                          int maskSize)
{
    std::vector<int> map(size_t(std::max(count, 0)));
    const double shift = double(start) + double(blockOffset) - double(maskOffset);
    for (int i = 0; i < count; ++i)
    {
        const double at = std::trunc(double(scale) * (double(i) + shift));
        map[size_t(i)] = at >= 0.0 && at < double(maskSize) ? int(at) : -1;
    }
    return map;
}
} // namespace

MaskStatsCalculator::MaskStatsCalculator(ProjectIO::Project project) : m_project(std::move(project))
{
}

MaskStatsCalculator::MaskStatsCalculator(const MaskStatsCalculator& other)
    : m_project(other.m_project), m_status(other.m_status.load()),
      m_voxelsProcessed(other.m_voxelsProcessed.load()),
      m_totalVoxelCount(other.m_totalVoxelCount.load()), m_results(other.m_results),
      m_stereology(other.m_stereology)
{
}

MaskStatsCalculator::MaskStatsCalculator(MaskStatsCalculator&& other) noexcept
    : m_project(std::move(other.m_project)), m_status(other.m_status.load()),
      m_voxelsProcessed(other.m_voxelsProcessed.load()),
      m_totalVoxelCount(other.m_totalVoxelCount.load()), m_results(std::move(other.m_results)),
      m_stereology(other.m_stereology)
{
}

MaskStatsCalculator& MaskStatsCalculator::operator=(const MaskStatsCalculator& other)
{
    if (this != &other)
    {
        m_project = other.m_project;
        m_status = other.m_status.load();
        m_voxelsProcessed = other.m_voxelsProcessed.load();
        m_totalVoxelCount = other.m_totalVoxelCount.load();
        m_results = other.m_results;
        m_stereology = other.m_stereology;
    }
    return *this;
}

MaskStatsCalculator& MaskStatsCalculator::operator=(MaskStatsCalculator&& other) noexcept
{
    if (this != &other)
    {
        m_project = std::move(other.m_project);
        m_status = other.m_status.load();
        m_voxelsProcessed = other.m_voxelsProcessed.load();
        m_totalVoxelCount = other.m_totalVoxelCount.load();
        m_results = std::move(other.m_results);
        m_stereology = other.m_stereology;
    }
    return *this;
}

MaskStatsCalculator::~MaskStatsCalculator() = default;

MaskStatsStatus MaskStatsCalculator::GetMaskStatisticsStatus() const
{
    return MaskStatsStatus(m_status.load());
}

uint64_t MaskStatsCalculator::GetNumVoxelsProcessed() const
{
    return m_voxelsProcessed.load();
}

uint64_t MaskStatsCalculator::GetTotalVoxelCount() const
{
    return m_totalVoxelCount.load();
}

void MaskStatsCalculator::SetIsStereology(bool stereology)
{
    m_stereology = stereology;
}

void MaskStatsCalculator::Stop()
{
    m_status = int32_t(MaskStatsStatus::Stopped);
}

bool MaskStatsCalculator::Calculate(const std::string& experiment, bool wholeProject, int regionId)
{
    if (m_status.load() != int32_t(MaskStatsStatus::NotStarted))
    {
        return false;
    }
    ProjectIO::Project& project = m_project;
    const glm::ivec3 blockSize = project.GetBlockSize();
    const int height = project.GetPyramidHeight();
    const int frames = project.GetFrameCount();
    const glm::vec3 dimensions(project.GetProjectDimensionsInUnitVoxels());

    Region region;
    if (wholeProject)
    {
        region.size = dimensions;
    }
    else
    {
        // The region's corners make its experiment the current one, so the mask file
        // opened below is the one of the same experiment.
        if (!project.GetDBAccessor().HasDirectory(experiment))
        {
            VE_LOG_ERROR("Mask statistics: the experiment \"%s\" does not exist",
                         experiment.c_str());
            return false;
        }
        const glm::vec3 a = project.GetMinROIPoint(experiment, regionId);
        const glm::vec3 b = project.GetMaxROIPoint(experiment, regionId);
        const std::vector<int32_t> ids = project.GetRoiIDList();
        if (std::find(ids.begin(), ids.end(), regionId) == ids.end())
        {
            VE_LOG_ERROR("Mask statistics: there is no region of interest %d in \"%s\"", regionId,
                         experiment.c_str());
            return false;
        }
        region = VoxelsOfBox(glm::min(a, b), glm::max(a, b), dimensions);
    }

    ProjectIO::MaskOctreeReader reader;
    const bool hasMasks = reader.Init(project, project.GetDataType(), project.GetChannelCount(),
                                      blockSize, frames, height);
    // A run with nothing to measure would finish with no record and no file: it is
    // refused with the reason instead, and the calculator can be run again.
    if (!hasMasks)
    {
        VE_LOG_ERROR("Mask statistics: there is no usable mask file %s; nothing was measured",
                     project.GetPathToVekFile().string().c_str());
        return false;
    }
    if (!reader.MatchesGeometry())
    {
        VE_LOG_ERROR("Mask statistics: the mask file %s was made for another block tree",
                     project.GetPathToVekFile().string().c_str());
        return false;
    }
    bool anyMask = false;
    for (int frame = 0; frame < frames && !anyMask; ++frame)
    {
        anyMask = reader.DoesBlockExist(frame, 0);
    }
    if (!anyMask)
    {
        VE_LOG_ERROR("Mask statistics: the mask file %s holds no mask data; nothing was measured",
                     project.GetPathToVekFile().string().c_str());
        return false;
    }

    const glm::vec3 center = glm::vec3((glm::dvec3(region.size) - 1.0) * 0.5);
    m_totalVoxelCount = uint64_t(region.size.x) * uint64_t(region.size.y) * uint64_t(region.size.z);
    const glm::vec3 voxelSize = project.GetVoxelSize();
    const float voxelVolume = voxelSize.x * voxelSize.y * voxelSize.z;
    // A quadtree never halves z.
    const bool halvesZ = project.GetTreeK() == 8;
    m_status = int32_t(MaskStatsStatus::Calculating);

    MaskStatsDetail::MaskStatsAccumulator accumulator(m_results, m_status, m_voxelsProcessed,
                                                      double(voxelVolume));
    bool allRead = true;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (!reader.DoesBlockExist(frame, 0))
        {
            continue;
        }
        accumulator.BeginFrame(frame);
        const auto step = [&](const Block& block, const Raster& piece, const glm::vec3& lo,
                              const glm::vec3& hi, const glm::vec3& query) -> bool
        {
            int level = height;
            const MaskBlock mask = reader.GetBlockByPoint(frame, level, query);
            const glm::ivec3 n = glm::ivec3(glm::trunc(glm::abs(lo - hi)));
            if (n != piece.GetSize())
            {
                return false;
            }
            const int d = height - level;
            const float s = std::ldexp(1.0f, -d);
            const glm::vec3 scale(s, s, halvesZ ? s : 1.0f);
            const glm::ivec3 maskSize = mask.GetSize();
            const std::vector<int> mx =
                MaskAxis(n.x, scale.x, lo.x, block.offset.x, mask.offset.x, maskSize.x);
            const std::vector<int> my =
                MaskAxis(n.y, scale.y, lo.y, block.offset.y, mask.offset.y, maskSize.y);
            const std::vector<int> mz =
                MaskAxis(n.z, scale.z, lo.z, block.offset.z, mask.offset.z, maskSize.z);
            BlockPiece p;
            p.image = &piece;
            p.mask = &mask;
            p.maskX = mx.data();
            p.maskY = my.data();
            p.maskZ = mz.data();
            for (int a = 0; a < 3; ++a)
            {
                const float fromOrigin = std::max(0.0f, block.offset[a] - region.origin[a]);
                p.fromCenter[a] = double(fromOrigin) - double(center[a]);
                p.excludeAt[a] =
                    m_stereology && std::trunc(query[a]) == std::trunc(region.origin[a] + 0.5f);
            }
            return accumulator.AddBlock(p);
        };
        const bool walked =
            ReadProjectRegion(project, frame, height, region.origin, region.size, true, step);
        allRead = allRead && walked;
        if (m_voxelsProcessed.load() != m_totalVoxelCount.load())
        {
            return false;
        }
        m_voxelsProcessed = 0;
    }
    int32_t calculating = int32_t(MaskStatsStatus::Calculating);
    m_status.compare_exchange_strong(calculating, int32_t(MaskStatsStatus::Finished));
    return allRead;
}
