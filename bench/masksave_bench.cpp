// Mask saves through the ROI manager: the nine 64-cubed 16-bit blocks of a project of
// height 1 (4.5 MiB of mask voxels) saved with SaveMaskBlock on the calling thread, into
// new records of the mask file with the index committed durably (flushed, then the backup
// replaced). "Batch" holds the commit until the last block, as the octree driver saves
// what was painted; "EachDurable" commits after every block, as a host save does. The
// rate is mask voxel bytes per second.
#include "BenchGLContext.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

// The benchmark's way into the manager and the driver, as the tests have it.
struct ROIManagerTestAccess
{
    static void SetOctree(ROIManager& roi, OctreeDriver* octree) { roi.m_octreeOverride = octree; }
};
struct OctreeDriverTestAccess
{
    static void SetRoiManager(OctreeDriver& d, ROIManager* roi) { d.m_roiManagerOverride = roi; }
};

namespace
{
constexpr int kBlock = 64;
constexpr int kNodes = 9;

struct World
{
    std::filesystem::path folder;
    ProjectIO::Project project;
    UserCoordinateFrameTransformation placement;
    DenseVoxelRenderer dvr;
    OctreeDriver driver;
    std::unique_ptr<ROIManager> roi;
    std::vector<Raster> blocks;
    bool ok = false;

    World()
    {
        if (!MakeContext())
            return;
        // The renderer's noise texture.
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ConfigManager::SetBoolVariable("demoMode", false);
        folder = std::filesystem::temp_directory_path() /
                 ("ve-masksave-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        project = ProjectIO::CreateProject(folder, "volume", false);
        project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(kBlock), 1, 1);
        placement.SetBoundingBox(glm::vec3(-kBlock), glm::vec3(kBlock));
        placement.ResetPlacement();
        dvr.Init(10, 10);
        driver.Init(project, &placement, nullptr, &dvr, nullptr, false);
        roi = std::make_unique<ROIManager>(nullptr, false);
        ROIManagerTestAccess::SetOctree(*roi, &driver);
        OctreeDriverTestAccess::SetRoiManager(driver, roi.get());
        for (int node = 0; node < kNodes; ++node)
        {
            Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
            uint16_t* v = reinterpret_cast<uint16_t*>(r.GetData());
            for (size_t i = 0; i < r.GetDataSize() / 2; ++i)
                v[i] = uint16_t((i / 97 + size_t(node)) % 7);
            blocks.push_back(std::move(r));
        }
        ok = std::filesystem::exists(driver.GetMaskOctreePath());
    }
    ~World()
    {
        roi.reset();
        OctreeDriverTestAccess::SetRoiManager(driver, nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void SaveAll(benchmark::State& state, bool batch)
{
    World& w = TheWorld();
    if (!w.ok)
    {
        state.SkipWithError("no GL context or no mask file");
        return;
    }
    for (auto _ : state)
    {
        if (batch)
            w.roi->HoldMaskCommits();
        for (int node = 0; node < kNodes; ++node)
            w.roi->SaveMaskBlock(w.blocks[size_t(node)], node, false);
        if (batch)
            w.roi->ReleaseMaskCommits();
        w.roi->WaitForMaskWrites();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kNodes *
                            int64_t(w.blocks[0].GetDataSize()));
}

void BM_SaveMaskBlocksBatch(benchmark::State& state)
{
    SaveAll(state, true);
}

void BM_SaveMaskBlocksEachDurable(benchmark::State& state)
{
    SaveAll(state, false);
}
} // namespace

BENCHMARK(BM_SaveMaskBlocksBatch)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();
BENCHMARK(BM_SaveMaskBlocksEachDurable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12)
    ->UseRealTime();
