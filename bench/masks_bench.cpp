// Statistics and mask strokes of a 512-cubed 16-bit project (64-cubed blocks, the 512
// leaves drawn) counted by the compute programs and on the worker threads (what the driver
// does on a software renderer: the blocks read back and counted there), against a plain
// CPU loop over the same voxels already in memory, one thread per core and four sets of
// counters as the workers count: the 256-bin histogram and the voxel volume per mask ID.
// Each iteration runs all three side by side, with the whole process on one core and on
// all cores ("one_core_" counters; the others are all cores); the counters give their
// wall times, the ratios (peer / path, above 1 when the path is faster), whether both
// paths gave the peer's counts (same_answer), and the
// CPU seconds all the process's threads spent in the program pass (a software renderer's
// threads), which a loaded machine disturbs less than the wall clock. A third benchmark
// times the read-back alone, the floor of the workers' pass. The stroke benchmark
// times one brush frame: the mask blocks the brush reaches edited and finished on the GPU.
#include "BenchGLContext.h"
#include "CoreAffinity.h"
#include "OctreeDriverTestAccess.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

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
                v[i] =
                    uint16_t((i * 7 + size_t(leaf.block) * 97) & 0xFFFF) ^ uint16_t(state & 0xFF);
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

// The world, or null with the case skipped where it has no GL context.
World* ReadyWorld(benchmark::State& state)
{
    World& w = TheWorld();
    if (w.ok)
        return &w;
    state.SkipWithError("no GL context");
    return nullptr;
}

// A pass over the whole volume is long: five single runs, their mean and spread.
void FiveRuns(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}

// The peer runs one thread per core the process may use at the time: one when pinned,
// every core otherwise.
template <typename Work> void ParallelOverBlocks(unsigned threads, Work work)
{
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

// The peer counts as the workers' path does: neighbouring voxels mostly fall in one bin or
// one ID, so kSets voxels at a time go each to a set of counters of its own (with one set,
// each increment waits for the one before it to be stored).
constexpr size_t kSets = 4;
constexpr size_t kSmallIds = 1024;
constexpr size_t kBlockVoxels = size_t(kBlock) * kBlock * kBlock;

std::vector<double> CpuHistogram(const World& w)
{
    const unsigned threads = CurrentCoreCount();
    std::vector<std::vector<uint64_t>> local(threads, std::vector<uint64_t>(256, 0));
    ParallelOverBlocks(threads,
                       [&](unsigned t, size_t b)
                       {
                           const uint16_t* v =
                               reinterpret_cast<const uint16_t*>(w.blocks[b].GetData());
                           uint32_t sets[kSets][256] = {};
                           for (size_t i = 0; i < kBlockVoxels; i += kSets)
                               for (size_t s = 0; s < kSets; ++s)
                                   ++sets[s][v[i + s] >> 8];
                           uint64_t* h = local[t].data();
                           for (size_t s = 0; s < kSets; ++s)
                               for (int i = 0; i < 256; ++i)
                                   h[i] += sets[s][i];
                       });
    std::vector<double> histogram(256, 0.0);
    for (const auto& h : local)
        for (int i = 0; i < 256; ++i)
            histogram[size_t(i)] += double(h[size_t(i)]);
    return histogram;
}

std::vector<double> CpuMaskVolumes(const World& w)
{
    const unsigned threads = CurrentCoreCount();
    std::vector<std::vector<uint64_t>> local(threads, std::vector<uint64_t>(65536, 0));
    ParallelOverBlocks(threads,
                       [&](unsigned t, size_t)
                       {
                           uint64_t* n = local[t].data();
                           std::vector<std::array<uint32_t, kSmallIds>> sets(kSets);
                           for (size_t i = 0; i < w.mask.size(); i += kSets)
                               for (size_t s = 0; s < kSets; ++s)
                               {
                                   const uint16_t id = w.mask[i + s];
                                   if (id < kSmallIds)
                                       ++sets[s][id];
                                   else
                                       ++n[id];
                               }
                           for (const auto& set : sets)
                               for (size_t id = 0; id < kSmallIds; ++id)
                                   n[id] += set[id];
                       });
    std::vector<double> volumes(65536, 0.0);
    for (const auto& n : local)
        for (size_t id = 0; id < n.size(); ++id)
            volumes[id] += double(n[id]);
    return volumes;
}

// The workers the driver's pass counts on: one fewer than the cores (the GL thread reads
// the blocks back).
unsigned PassWorkers()
{
    return std::max(2u, std::thread::hardware_concurrency()) - 1;
}

double Millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double ProcessCpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The program pass, the workers' pass and the CPU loop beside them per iteration, once with
// the whole process (the software renderer's threads, the workers, the peer's) on one core
// and once on all cores; the counters of all three, and whether both paths gave the peer's
// counts.
template <typename Pass, typename Cpu, typename Served, typename Same>
void SideBySide(benchmark::State& state, Pass pass, Cpu cpuLoop, Served served, Same same)
{
    World& w = TheWorld();
    struct Sums
    {
        double gpu = 0, workers = 0, cpu = 0, gpuCpu = 0;
    };
    std::vector<CoreSetting> settings = EqualThreadSettings();
    std::vector<Sums> sums(settings.size());
    bool sameAnswer = true;
    unsigned peerThreads = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < settings.size(); ++k)
        {
            const OnCores on(settings[k].cores);
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            peerThreads = k == 0 ? peerThreads : CurrentCoreCount();
            Sums& s = sums[k];
            OctreeDriverTestAccess::SetStatisticsOnWorkers(w.driver, false);
            const double cpuTime0 = ProcessCpuMillis();
            auto t0 = std::chrono::steady_clock::now();
            pass();
            auto t1 = std::chrono::steady_clock::now();
            const double cpuTime1 = ProcessCpuMillis();
            if (!served())
                state.SkipWithError("the programs' result was not served");
            const std::vector<double> peer = cpuLoop();
            sameAnswer = sameAnswer && same(peer);
            OctreeDriverTestAccess::SetStatisticsOnWorkers(w.driver, true);
            auto t2 = std::chrono::steady_clock::now();
            pass();
            auto t3 = std::chrono::steady_clock::now();
            if (!served())
                state.SkipWithError("the workers' result was not served");
            sameAnswer = sameAnswer && same(peer);
            auto t4 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(cpuLoop());
            auto t5 = std::chrono::steady_clock::now();
            s.gpu += Millis(t1 - t0);
            s.workers += Millis(t3 - t2);
            s.cpu += Millis(t5 - t4);
            s.gpuCpu += cpuTime1 - cpuTime0;
        }
    }
    const double n = double(state.iterations());
    for (size_t k = 0; k < settings.size(); ++k)
    {
        // All cores keep the former names; one core is prefixed.
        const std::string p = k == 0 ? settings[k].name + "_" : std::string();
        const Sums& s = sums[k];
        state.counters[p + "gpu_ms"] = s.gpu / n;
        state.counters[p + "workers_ms"] = s.workers / n;
        state.counters[p + "peer_ms"] = s.cpu / n;
        state.counters[p + "gpu_pass_cpu_s"] = s.gpuCpu / n / 1e3;
        state.counters[p + "peer/gpu"] = s.cpu / s.gpu;
        state.counters[p + "peer/workers"] = s.cpu / s.workers;
    }
    state.counters["peer_threads"] = double(peerThreads);
    state.counters["worker_threads"] = double(PassWorkers());
    state.counters["same_answer"] = sameAnswer ? 1.0 : 0.0;
    if (!sameAnswer)
        state.SkipWithError("a path's counts are not the peer's");
}

// The driver's histogram is each bin's share of the voxels on a log scale: the peer's
// counts taken the same way.
bool SameHistogram(const OctreeDriver& driver, const std::vector<double>& counts)
{
    const std::vector<glm::vec4> histogram = driver.GetHistogram();
    if (histogram.size() != counts.size())
        return false;
    double total = 0.0;
    for (double c : counts)
        total += c;
    for (size_t b = 0; b < counts.size(); ++b)
    {
        const float share = float(counts[b] / total);
        const float expected = std::log2(100.0f * share + 1.0f) / std::log2(101.0f);
        if (std::fabs(histogram[b][0] - expected) > 1e-5f)
            return false;
    }
    return true;
}

// The mask IDs' volumes (one voxel a unit here), the blank ID left out as the driver does.
bool SameVolumes(const OctreeDriver& driver, const std::vector<double>& counts)
{
    for (uint16_t id = 1; id < 5; ++id)
        if (std::fabs(double(driver.GetMaskedVolumeByID(id)) - counts[id]) > 1e-6 * counts[id])
            return false;
    return true;
}

void BM_Histogram512(benchmark::State& state)
{
    World* const world = ReadyWorld(state);
    if (!world)
        return;
    World& w = *world;
    SideBySide(
        state,
        [&]
        {
            w.driver.SetIsHistogramReady(false);
            w.driver.SetCreateHistogram(true, 0);
            OctreeDriverTestAccess::SetDrawList(w.driver, w.leaves);
            OctreeDriverTestAccess::Run(w.driver, w.volume);
        },
        [&] { return CpuHistogram(w); }, [&] { return w.driver.GetIsHistogramReady(); },
        [&](const std::vector<double>& counts) { return SameHistogram(w.driver, counts); });
}
BENCHMARK(BM_Histogram512)->Apply(FiveRuns);

void BM_MaskVolumes512(benchmark::State& state)
{
    World* const world = ReadyWorld(state);
    if (!world)
        return;
    World& w = *world;
    SideBySide(
        state,
        [&]
        {
            w.driver.SetCountVolume(true);
            OctreeDriverTestAccess::SetDrawList(w.driver, w.leaves);
            OctreeDriverTestAccess::Run(w.driver, w.volume);
        },
        [&] { return CpuMaskVolumes(w); },
        [&] { return !w.driver.GetCountVolume() && w.driver.GetMaskedTags().size() == 4; },
        [&](const std::vector<double>& counts) { return SameVolumes(w.driver, counts); });
}
BENCHMARK(BM_MaskVolumes512)->Apply(FiveRuns);

// What the workers' pass cannot go below on the GL thread: the same blocks' voxels (and
// the mask the volumes read for each) copied back from their textures one after another,
// with no counting at all, beside the CPU loop over the voxels already in memory. Copied
// into one buffer, the copy stays in the GL thread's own cache; the pass hands each block
// to a worker, so it holds as many buffers as it keeps in flight (two per worker), and
// that copy is the floor of its own. Where a copy alone takes longer than the loop, no
// pass that starts from the textures reaches it.
void BM_ReadBack512(benchmark::State& state)
{
    World* const world = ReadyWorld(state);
    if (!world)
        return;
    World& w = *world;
    auto& gl = OpenGL::Get();
    std::vector<std::vector<uint16_t>> buffers(
        size_t(PassWorkers()) * 2, std::vector<uint16_t>(size_t(kBlock) * kBlock * kBlock, 1));
    GLint previous = 4;
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &previous);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
    auto readAll = [&](bool masks, size_t count)
    {
        auto t0 = std::chrono::steady_clock::now();
        size_t next = 0;
        for (const DrawBlock& leaf : w.leaves)
        {
            VoxelTexture3D& texture = masks ? OctreeDriverTestAccess::Mask(w.driver, leaf.block)
                                            : w.driver.GetNodeByID(leaf.block)->texture;
            texture.Bind(0);
            gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT,
                           buffers[next++ % count].data());
            texture.Unbind();
        }
        benchmark::DoNotOptimize(buffers.data());
        return Millis(std::chrono::steady_clock::now() - t0);
    };
    double voxels = 0, voxelsHeld = 0, masks = 0, masksHeld = 0, cpu = 0;
    for (auto _ : state)
    {
        voxels += readAll(false, 1);
        voxelsHeld += readAll(false, buffers.size());
        masks += readAll(true, 1);
        masksHeld += readAll(true, buffers.size());
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CpuHistogram(w));
        cpu += Millis(std::chrono::steady_clock::now() - t0);
    }
    gl.PixelStorei(GL_PACK_ALIGNMENT, previous);
    const double n = double(state.iterations());
    state.counters["voxels_ms"] = voxels / n;
    state.counters["voxels_held_ms"] = voxelsHeld / n;
    state.counters["masks_ms"] = masks / n;
    state.counters["masks_held_ms"] = masksHeld / n;
    state.counters["peer_ms"] = cpu / n;
    state.counters["peer/voxels"] = cpu / voxels;
    state.counters["peer/voxels_held"] = cpu / voxelsHeld;
    state.counters["held_buffers"] = double(buffers.size());
}
BENCHMARK(BM_ReadBack512)->Apply(FiveRuns);

// One brush frame of radius 20 voxels: the blocks its box reaches are edited, and the
// GPU has finished.
void BM_StrokeLatency(benchmark::State& state)
{
    World* const world = ReadyWorld(state);
    if (!world)
        return;
    World& w = *world;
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
