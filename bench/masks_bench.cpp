// Statistics and mask strokes of a 512-cubed 16-bit project (64-cubed blocks, the 512
// leaves drawn) on the GPU path against a plain multi-threaded CPU loop over the same
// voxels: the 256-bin histogram and the voxel volume per mask ID. Each iteration runs
// both, side by side; the counters give both times and their ratio (CPU / GPU). The
// stroke benchmark times one brush frame: the mask blocks the brush reaches edited and
// finished on the GPU.
#include "BenchGLContext.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

// The benchmark's way into the driver, as the tests have it.
struct OctreeDriverTestAccess
{
    static bool Upload(OctreeDriver& d, int block, const Raster& r) { return d.UploadBlock(block, r); }
    static void SetDrawList(OctreeDriver& d, const std::vector<DrawBlock>& list)
    {
        d.ClearDrawList();
        std::lock_guard<std::mutex> lock(d.m_drawListMutex);
        d.m_drawList = list;
    }
    static void Run(OctreeDriver& d, const BlockBox& volume) { d.RunStatisticsPass(volume); }
    static void ShareMask(OctreeDriver& d, int node, const VoxelTexture3D& mask)
    {
        d.m_maskNodes[size_t(node)] = mask;
    }
};

namespace
{
constexpr int kSide = 512;
constexpr int kBlock = 64;
constexpr int kHeight = 3;
constexpr int kLeaves = 512;
constexpr int kFirstLeaf = 73; // 1 + 8 + 64

struct World
{
    std::filesystem::path folder;
    ProjectIO::Project project;
    UserCoordinateFrameTransformation placement;
    DenseVoxelRenderer dvr;
    OctreeDriver driver;
    BlockBox volume;
    std::vector<DrawBlock> leaves;
    std::vector<Raster> blocks;
    std::vector<uint16_t> mask;
    bool ok = false;

    World()
    {
        if (!MakeContext())
            return;
        Qe::FileSystem::AddResourcesSearchPath(VE_PROJECT_DIR "/data");
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        ConfigManager::SetBoolVariable("maskBlank", true);
        folder = std::filesystem::temp_directory_path() /
                 ("ve-masks-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        project = ProjectIO::CreateProject(folder, "volume", false);
        project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, glm::ivec3(kBlock), 1, kHeight);
        placement.SetBoundingBox(glm::vec3(-kSide / 2), glm::vec3(kSide / 2));
        placement.ResetPlacement();
        dvr.Init(10, 10);
        driver.Init(project, &placement, nullptr, &dvr, nullptr, false);
        placement.GetBoundingBox(volume.min, volume.max);
        dvr.SetVolumeExtent(volume.max - volume.min);
        // The leaves in breadth-first order with their boxes.
        std::vector<DrawBlock> level = {{volume, 0}};
        for (int depth = 0; depth < kHeight; ++depth)
        {
            std::vector<DrawBlock> next;
            for (const DrawBlock& b : level)
                for (int c = 0; c < 8; ++c)
                    next.push_back({OctreeDriver::ChildBox(b.box, c, 8), b.block * 8 + 1 + c});
            level = next;
        }
        leaves = level;
        // Voxels: a smooth ramp with noise; one mask of five IDs shared by every block.
        Raster maskRaster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
        mask.resize(size_t(kBlock) * kBlock * kBlock);
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = uint16_t((uint32_t(i) * 2654435761u >> 29) % 5);
        std::memcpy(maskRaster.GetData(), mask.data(), mask.size() * 2);
        VoxelTexture3D maskTexture;
        maskTexture.InitEmpty();
        maskTexture.Upload(maskRaster);
        for (const DrawBlock& leaf : leaves)
        {
            Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
            uint16_t* v = reinterpret_cast<uint16_t*>(r.GetData());
            uint32_t state = uint32_t(leaf.block) * 2654435761u + 1;
            for (size_t i = 0; i < size_t(kBlock) * kBlock * kBlock; ++i)
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                v[i] = uint16_t((i * 7 + size_t(leaf.block) * 97) & 0xFFFF) ^ uint16_t(state & 0xFF);
            }
            if (!OctreeDriverTestAccess::Upload(driver, leaf.block, r))
                return;
            OctreeDriverTestAccess::ShareMask(driver, leaf.block, maskTexture);
            blocks.push_back(std::move(r));
        }
        ok = true;
    }
    ~World()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

template <typename Work> void ParallelOverBlocks(Work work)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(
            [&, t]
            {
                for (size_t b = t; b < size_t(kLeaves); b += threads)
                    work(t, b);
            });
    for (std::thread& thread : pool)
        thread.join();
}

std::vector<double> CpuHistogram(const World& w)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<uint64_t>> local(threads, std::vector<uint64_t>(256, 0));
    ParallelOverBlocks(
        [&](unsigned t, size_t b)
        {
            const uint16_t* v = reinterpret_cast<const uint16_t*>(w.blocks[b].GetData());
            uint64_t* h = local[t].data();
            for (size_t i = 0; i < size_t(kBlock) * kBlock * kBlock; ++i)
                ++h[v[i] >> 8];
        });
    std::vector<double> histogram(256, 0.0);
    for (const auto& h : local)
        for (int i = 0; i < 256; ++i)
            histogram[size_t(i)] += double(h[size_t(i)]);
    return histogram;
}

std::vector<double> CpuMaskVolumes(const World& w)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<uint64_t>> local(threads, std::vector<uint64_t>(65536, 0));
    ParallelOverBlocks(
        [&](unsigned t, size_t)
        {
            uint64_t* n = local[t].data();
            for (uint16_t id : w.mask)
                ++n[id];
        });
    std::vector<double> volumes(65536, 0.0);
    for (const auto& n : local)
        for (size_t id = 0; id < n.size(); ++id)
            volumes[id] += double(n[id]);
    return volumes;
}

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_Histogram512(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    double gpu = 0, cpu = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        w.driver.SetCreateHistogram(true, 0);
        OctreeDriverTestAccess::SetDrawList(w.driver, w.leaves);
        OctreeDriverTestAccess::Run(w.driver, w.volume);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CpuHistogram(w));
        auto t2 = std::chrono::steady_clock::now();
        gpu += Millis(t1 - t0);
        cpu += Millis(t2 - t1);
        if (!w.driver.GetIsHistogramReady())
            state.SkipWithError("the histogram was not served");
    }
    state.counters["gpu_ms"] = gpu / double(state.iterations());
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["cpu/gpu"] = cpu / gpu;
}
BENCHMARK(BM_Histogram512)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MaskVolumes512(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    double gpu = 0, cpu = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        w.driver.SetCountVolume(true);
        OctreeDriverTestAccess::SetDrawList(w.driver, w.leaves);
        OctreeDriverTestAccess::Run(w.driver, w.volume);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CpuMaskVolumes(w));
        auto t2 = std::chrono::steady_clock::now();
        gpu += Millis(t1 - t0);
        cpu += Millis(t2 - t1);
        if (w.driver.GetCountVolume() || w.driver.GetMaskedTags().size() != 4)
            state.SkipWithError("the volumes were not served");
    }
    state.counters["gpu_ms"] = gpu / double(state.iterations());
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["cpu/gpu"] = cpu / gpu;
}
BENCHMARK(BM_MaskVolumes512)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One brush frame of radius 20 voxels: the blocks its box reaches are edited, and the
// GPU has finished.
void BM_StrokeLatency(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    w.dvr.SetMaskPreviewEnabled(true);
    float x = -100.0f;
    int64_t edited = 0;
    for (auto _ : state)
    {
        w.dvr.SetBrush(glm::vec3(x, 3.0f, -5.0f), 20.0f, false, 0);
        x += 7.0f;
        w.driver.ResetMaskRasterUpdated(false);
        for (const DrawBlock& leaf : w.leaves)
            if (!w.dvr.IsOutsideEdit({leaf.box.min, leaf.box.max}))
            {
                w.driver.EditMaskBlock(leaf.block, leaf.box, w.volume, w.volume);
                ++edited;
            }
        OpenGL::Get().Finish();
    }
    w.dvr.SetMaskPreviewEnabled(false);
    state.counters["blocks"] = double(edited) / double(state.iterations());
}
BENCHMARK(BM_StrokeLatency)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
} // namespace
