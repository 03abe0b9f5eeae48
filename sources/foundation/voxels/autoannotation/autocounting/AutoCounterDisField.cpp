#include "foundation/voxels/autoannotation/autocounting/AutoCounterDisField.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/voxels/autoannotation/autocounting/DistanceFieldFilter.h"
#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"
#include "foundation/voxels/autoannotation/autocounting/SeparableConvolution.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "logging/Print.h"
#include "qeframework/qetime/GetMilliseconds.h"
#include "taskmanager/TaskManager.h"

#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <string>

namespace
{
constexpr int kMaxTileVoxels = 256;

// Per axis, the [start, end) runs of a region from `origin` to `end`: at most 256 voxels,
// never across a block border, so that every tile lies in one block and is read at full
// resolution when its block is on the GPU.
std::vector<std::pair<int, int>> AxisRuns(int origin, int end, int block)
{
    std::vector<std::pair<int, int>> runs;
    for (int s = origin; s < end;)
    {
        int t = std::min(s + kMaxTileVoxels, end);
        if (block > 0)
            t = std::min(t, (s / block + 1) * block);
        runs.emplace_back(s, t);
        s = t;
    }
    return runs;
}
} // namespace

AutoCounterDisField::AutoCounterDisField(const AutoCounterSources& sources, TaskManager* tasks,
                                         float threshold, bool asynchronous)
    : m_octree(sources.octree), m_countingPoints(sources.countingPoints), m_taskManager(tasks),
      m_asynchronous(asynchronous), m_startTime(GetMicroseconds())
{
    m_blockSize = sources.project.GetBlockSize();
    m_dimensions = sources.project.GetProjectDimensions();
    m_voxelSize = sources.project.GetVoxelSize();
    m_pyramidHeight = sources.project.GetPyramidHeight();
    m_treeK = sources.project.GetTreeK() == 4 ? 4 : 8;
    m_regionMin = sources.regionMin;
    m_regionMax = sources.regionMax;
    if (m_regionMin == glm::vec3(0.0f) && m_regionMax == glm::vec3(0.0f))
    {
        m_regionMin = -m_dimensions * 0.5f;
        m_regionMax = m_dimensions * 0.5f;
    }
    const bool voxelSizeKnown = std::isfinite(m_voxelSize.x) && std::isfinite(m_voxelSize.y) &&
                                std::isfinite(m_voxelSize.z) &&
                                glm::all(glm::greaterThan(m_voxelSize, glm::vec3(0.0f)));
    if (!m_octree || !m_countingPoints)
        m_refusal = "the project has no octree or no counting points";
    else if (!voxelSizeKnown)
        m_refusal = "the project has no voxel size";
    else if (glm::any(glm::lessThanEqual(m_blockSize, glm::ivec3(0))))
        m_refusal = "the project holds no blocks";
    const glm::vec3 safeVoxel = voxelSizeKnown ? m_voxelSize : glm::vec3(1.0f);

    m_convolution = std::make_unique<SeparableConvolution>(safeVoxel, threshold);
    m_distanceField = std::make_unique<DistanceFieldFilter>(safeVoxel, threshold);
    const float cell = ConfigManager::GetFloatVariable("autoCountKernel");
    const glm::vec3 kernel = glm::max(glm::vec3(cell) / safeVoxel, glm::vec3(1.0f));
    m_convolution->SetKernel(kernel);
    m_climber = std::make_unique<PeakClimber>(safeVoxel, kernel);
    m_convolution->SetChannel(ConfigManager::GetIntVariable("autoCountChn"));
}

AutoCounterDisField::~AutoCounterDisField() = default;

std::vector<AutoCounterDisField::Tile> AutoCounterDisField::Tiles() const
{
    std::vector<Tile> tiles;
    if (!m_refusal.empty())
        return tiles;
    // The region in voxels, inside the volume.
    const glm::ivec3 volume = glm::ivec3(glm::round(m_dimensions / m_voxelSize));
    std::vector<std::pair<int, int>> runs[3];
    for (int a = 0; a < 3; ++a)
    {
        const int length = int((m_regionMax[a] - m_regionMin[a]) * (1.0f / m_voxelSize[a]));
        const int origin = int((m_dimensions[a] * 0.5f + m_regionMin[a]) * (1.0f / m_voxelSize[a]));
        const int start = std::clamp(origin, 0, volume[a]);
        const int end = std::clamp(origin + std::max(length, 0), 0, volume[a]);
        runs[a] = AxisRuns(start, end, m_blockSize[a]);
    }
    for (const auto& [x0, x1] : runs[0])
        for (const auto& [y0, y1] : runs[1])
            for (const auto& [z0, z1] : runs[2])
            {
                Tile tile;
                tile.start = {x0, y0, z0};
                tile.end = {x1, y1, z1};
                tile.boxMin = glm::vec3(tile.start) * m_voxelSize - m_dimensions * 0.5f;
                tile.boxMax = glm::vec3(tile.end) * m_voxelSize - m_dimensions * 0.5f;
                tiles.push_back(tile);
            }
    return tiles;
}

std::pair<int32_t, int> AutoCounterDisField::FindNodeForBox(const glm::vec3& min,
                                                            const glm::vec3& max) const
{
    // In voxels, exactly: the node of level l spans blockSize * 2^(H - l) voxels (z the
    // whole volume in a tree of four children).
    const glm::ivec3 lo = glm::ivec3(glm::round((min + m_dimensions * 0.5f) / m_voxelSize));
    const glm::ivec3 hi = glm::ivec3(glm::round((max + m_dimensions * 0.5f) / m_voxelSize));
    int32_t code = 0;
    int level = 0;
    glm::ivec3 nodeMin(0);
    glm::ivec3 nodeSize = m_blockSize * (1 << m_pyramidHeight);
    if (m_treeK == 4)
        nodeSize.z = m_blockSize.z;
    while (level < m_pyramidHeight)
    {
        glm::ivec3 half = nodeSize / 2;
        if (m_treeK == 4)
            half.z = nodeSize.z;
        bool found = false;
        for (int j = 0; j < m_treeK && !found; ++j)
        {
            const glm::ivec3 upper((j & 1) != 0, (j & 2) != 0, m_treeK == 8 && (j & 4) != 0);
            const glm::ivec3 childMin = nodeMin + upper * half;
            if (glm::all(glm::lessThanEqual(childMin, lo)) &&
                glm::all(glm::lessThanEqual(hi, childMin + half)))
            {
                code = code * m_treeK + j + 1;
                ++level;
                nodeMin = childMin;
                nodeSize = half;
                found = true;
            }
        }
        if (!found)
            break;
    }
    return {code, level};
}

glm::vec3 AutoCounterDisField::NodeMin(int32_t node, int level) const
{
    // The node's first voxel from the path of its code, finest digit first.
    glm::ivec3 voxel(0);
    for (int l = level; l > 0; --l)
    {
        const int child = (node - 1) % m_treeK;
        glm::ivec3 extent = m_blockSize * (1 << (m_pyramidHeight - l));
        if (m_treeK == 4)
            extent.z = 0;
        voxel +=
            glm::ivec3(child & 1, (child >> 1) & 1, m_treeK == 8 ? (child >> 2) & 1 : 0) * extent;
        node = (node - 1) / m_treeK;
    }
    return glm::vec3(voxel) * m_voxelSize - m_dimensions * 0.5f;
}

std::pair<bool, AutoCounterDisField::NodeWindow> AutoCounterDisField::FindWindow(const Tile& tile,
                                                                                 bool lowRes) const
{
    NodeWindow w;
    if (!m_octree)
        return {false, w};
    auto [code, level] = FindNodeForBox(tile.boxMin, tile.boxMax);
    // Coarser while the node holds nothing on the GPU (or the root is asked for); a tile
    // whose nodes all lack data, the root included, is not counted.
    while ((lowRes || !m_octree->GetNodeByID(code)->texture.HasData()) && level > 0)
    {
        code = (code - 1) / m_treeK;
        --level;
    }
    if (!m_octree->GetNodeByID(code)->texture.HasData())
        return {false, w};
    const float factor = float(1 << (m_pyramidHeight - level));
    w.node = code;
    w.level = level;
    w.scale = glm::vec3(factor, factor, m_treeK == 8 ? factor : 1.0f);
    const glm::vec3 nodeMin = NodeMin(code, level);
    const glm::vec3 relMin = (tile.boxMin - nodeMin) / (m_voxelSize * w.scale);
    const glm::vec3 relMax = (tile.boxMax - nodeMin) / (m_voxelSize * w.scale);
    w.start = glm::ivec3(glm::round(relMin));
    w.size = glm::max(glm::ivec3(glm::round(relMax)) - w.start, glm::ivec3(1));
    w.size = (w.size + 3) / 4 * 4;
    // The centre of the window actually read, not of the tile: the two differ where the
    // window was rounded up.
    w.centre = nodeMin + (glm::vec3(w.start) + glm::vec3(w.size) * 0.5f) * m_voxelSize * w.scale;
    return {true, w};
}

std::shared_ptr<Raster> AutoCounterDisField::RunGpuPasses(const NodeWindow& window,
                                                          std::shared_ptr<VoxelTexture3D>& field)
{
    VoxelTexture3D* node = &m_octree->GetNodeByID(window.node)->texture;
    m_convolution->SetRegion(window.start, window.size, window.scale);
    m_convolution->SetInputTexture(node);
    field = std::make_shared<VoxelTexture3D>();
    field->InitEmpty();
    m_convolution->SetOutputTexture(field);
    std::shared_ptr<Raster> raster = m_convolution->Apply();
    if (raster && raster->Valid())
    {
        m_distanceField->SetTexture(field);
        m_distanceField->SetRaster(raster);
        if (!m_distanceField->Apply())
            raster.reset();
    }
    else
        raster.reset();
    m_convolution->ReleaseInputs();
    m_distanceField->ReleaseInputs();
    return raster;
}

void AutoCounterDisField::KeepInside(std::vector<glm::vec3>& points, const Tile& tile,
                                     std::vector<glm::vec3>& out)
{
    for (const glm::vec3& p : points)
        if (glm::all(glm::greaterThanEqual(p, tile.boxMin)) &&
            glm::all(glm::lessThan(p, tile.boxMax)))
            out.push_back(p);
}

void AutoCounterDisField::Run()
{
    if (m_asynchronous)
    {
        m_points.clear();
        m_queuedTiles = m_finishedTiles = 0;
        m_startedTiles = 0;
    }
    const bool lowRes = ConfigManager::GetBoolVariable("autoCountUseLowRes");
    if (!m_refusal.empty())
    {
        VE_LOG_WARNING("Automatic counting does not run: %s", m_refusal.c_str());
        Finish();
        return;
    }
    const std::vector<Tile> tiles = Tiles();
    if (tiles.empty())
    {
        Print(LogLevel::Info, "Automatic counting: the region holds no voxels");
        Finish();
        return;
    }
    if (!m_asynchronous)
    {
        // A software renderer runs the climbers' compute program far slower than the same
        // rule on the CPU, which reads the field the passes read back anyway.
        const bool software = IsSoftwareRenderer();
        std::vector<glm::vec3> points;
        for (const Tile& tile : tiles)
        {
            const auto [found, window] = FindWindow(tile, lowRes);
            std::shared_ptr<VoxelTexture3D> field;
            std::shared_ptr<Raster> raster = found ? RunGpuPasses(window, field) : nullptr;
            if (!raster)
            {
                ++m_skippedTiles;
                continue;
            }
            m_climber->SetInputs(field, raster, window.centre, window.scale);
            std::vector<glm::vec3> tilePoints =
                software ? m_climber->ClimbOnCpuAsOnGpu() : m_climber->ClimbOnGpu();
            m_climber->SetInputs(nullptr, nullptr, glm::vec3(0.0f), glm::vec3(0.0f));
            KeepInside(tilePoints, tile, points);
        }
        // The tiles' cells merged once more across their borders, as the background count
        // merges all its tiles' points.
        HandOver(m_climber->MergePoints(points));
        Finish();
        return;
    }
    m_queuedTiles = int32_t(tiles.size());
    const std::weak_ptr<AutoCounterDisField> weak = weak_from_this();
    for (const Tile& tile : tiles)
        m_taskManager->AddMainThreadTask(
            [weak, tile, lowRes]
            {
                if (const std::shared_ptr<AutoCounterDisField> self = weak.lock())
                    self->RunTileTask(tile, lowRes);
            });
}

void AutoCounterDisField::RunTileTask(const Tile& tile, bool lowRes)
{
    // The node is looked for now: the one seen when the run began may have left the GPU.
    const auto [found, window] = FindWindow(tile, lowRes);
    std::shared_ptr<VoxelTexture3D> field;
    std::shared_ptr<Raster> raster = found ? RunGpuPasses(window, field) : nullptr;
    if (!raster)
    {
        ++m_skippedTiles;
        RunClimbTask(nullptr, window, tile);
        return;
    }
    const std::weak_ptr<AutoCounterDisField> weak = weak_from_this();
    m_taskManager->AddTask(TaskManager::Task(
        [weak, raster, window, tile]
        {
            if (const std::shared_ptr<AutoCounterDisField> self = weak.lock())
                self->RunClimbTask(raster, window, tile);
        }));
}

void AutoCounterDisField::RunClimbTask(const std::shared_ptr<Raster>& field,
                                       const NodeWindow& window, const Tile& tile)
{
    ++m_startedTiles;
    std::vector<glm::vec3> points;
    if (field)
    {
        std::vector<glm::vec3> ends = m_climber->ClimbOnCpu(*field, window.centre, window.scale);
        KeepInside(ends, tile, points);
    }
    std::vector<glm::vec3> merged;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_points.insert(m_points.end(), points.begin(), points.end());
        if (++m_finishedTiles != m_queuedTiles)
            return;
        Print(LogLevel::Info, "%d points before filtering", int(m_points.size()));
        m_mergeBase = m_climber->GetProgress();
        m_merging = true;
        merged = m_climber->MergePoints(m_points);
        Print(LogLevel::Info, "%d points after filtering", int(merged.size()));
    }
    // The counting points are the frame thread's: they are handed over there.
    const std::weak_ptr<AutoCounterDisField> weak = weak_from_this();
    m_taskManager->AddMainThreadTask(
        [weak, merged = std::move(merged)]() mutable
        {
            if (const std::shared_ptr<AutoCounterDisField> self = weak.lock())
            {
                self->HandOver(std::move(merged));
                self->Finish();
            }
        });
}

void AutoCounterDisField::HandOver(std::vector<glm::vec3> points)
{
    m_countingPoints->InsertTempPoints(points, {m_regionMin, m_regionMax});
    if (const int skipped = m_skippedTiles.load())
        VE_LOG_WARNING("Automatic counting left out %d tiles: their blocks are not on the GPU",
                       skipped);
}

void AutoCounterDisField::Finish()
{
    if (m_countingPoints)
    {
        m_countingPoints->SetDrawTempPoints(true);
        m_countingPoints->SetDrawLastTempPoints(true);
    }
    Print(LogLevel::Info, "---------------------- time = %.2f s",
          double(GetMicroseconds() - m_startTime) * 1e-6);
    m_finished = true;
}

float AutoCounterDisField::GetProgress()
{
    if (m_finished)
        return 1.0f;
    if (!m_asynchronous || m_queuedTiles <= 0)
        return 0.0f;
    const float tiles = float(m_startedTiles.load()) / float(m_queuedTiles);
    const float merge =
        m_merging ? std::clamp(m_climber->GetProgress() - m_mergeBase.load(), 0.0f, 1.0f) : 0.0f;
    return std::min(0.2f * tiles + 0.8f * merge, 0.999f);
}
