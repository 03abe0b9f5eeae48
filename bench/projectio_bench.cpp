// Project block throughput: a 16-bit volume (1 GiB by default) cut into 128 x 128 x 64
// blocks is written through Project::AddBlock (LZ4 on the project's workers, one
// serial writer) and read back with Project::GetBlockSynchronous, beside a plain
// memcpy and single-thread LZ4 of the same bytes.
//
//   projectio_bench                     the 1 GiB figure
//   projectio_bench --volume_mb=128     a quicker run on a smaller volume
#include "foundation/voxels/raster/Raster.h"
#include "logging/Print.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/ProjectIO.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const glm::ivec3 kBlock(128, 128, 64); // 2 MiB of 16-bit voxels
// 16-bit voxels: the project shuffles their bodies for two-byte components.
const int kVoxelBytes = int(ProjectIO::BytesPerSample(ProjectIO::UINT16));
uint64_t g_volumeBytes = uint64_t(1) << 30;

struct Volume
{
    int height = 0;
    int firstLeaf = 0;
    std::vector<Raster> leaves;
};

// Microscopy-like content: smooth structure with a few bits of noise, which LZ4
// shrinks by a fair but not extreme amount.
Raster MakeLeaf(int index)
{
    Raster r = Raster::ConstructEmpty(Raster::R16, kBlock);
    auto* v = reinterpret_cast<uint16_t*>(r.GetData());
    uint32_t noise = 0x9E3779B9u * uint32_t(index + 1);
    size_t i = 0;
    for (int z = 0; z < kBlock.z; ++z)
        for (int y = 0; y < kBlock.y; ++y)
            for (int x = 0; x < kBlock.x; ++x)
            {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const uint32_t structure = ((x / 8) * (y / 8) + z * 3 + index * 17) & 0x0FFF;
                v[i++] = uint16_t(structure * 8 + (noise & 3));
            }
    return r;
}

const Volume& GetVolume()
{
    static const Volume volume = []
    {
        Volume v;
        const uint64_t blockBytes = uint64_t(kBlock.x) * kBlock.y * kBlock.z * 2;
        uint64_t leaves = std::max<uint64_t>(1, g_volumeBytes / blockBytes);
        // Whole levels of an octree: 8^height leaves.
        uint64_t count = 1;
        while (count * 8 <= leaves)
        {
            count *= 8;
            ++v.height;
        }
        v.firstLeaf = int((count - 1) / 7);
        v.leaves.resize(count);
        std::vector<std::thread> threads;
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < n; ++t)
        {
            threads.emplace_back(
                [&v, t, n]
                {
                    for (size_t i = t; i < v.leaves.size(); i += n)
                    {
                        v.leaves[i] = MakeLeaf(int(i));
                    }
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
        return v;
    }();
    return volume;
}

uint64_t VolumeBytes()
{
    const Volume& v = GetVolume();
    return v.leaves.size() * v.leaves[0].GetDataSize();
}

std::filesystem::path BenchFolder()
{
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("veltrin-projectio-bench-" + std::to_string(::getpid()));
    return folder;
}

std::filesystem::path WriteProject(const std::string& name)
{
    const Volume& v = GetVolume();
    std::filesystem::remove_all(BenchFolder() / name);
    ProjectIO::Project project = ProjectIO::CreateProject(BenchFolder(), name, false);
    project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, kBlock, 1, v.height);
    for (size_t i = 0; i < v.leaves.size(); ++i)
    {
        project.AddBlock(v.leaves[i], 0, v.firstLeaf + int(i), MemoryReservation(), false);
    }
    // A container opens only with its root; one block more, not counted.
    if (v.firstLeaf != 0)
    {
        project.AddBlock(v.leaves[0], 0, 0, MemoryReservation(), false);
    }
    project.FinilizeConversion();
    return project.GetPathToVegFile();
}

void BM_Memcpy(benchmark::State& state)
{
    const Volume& v = GetVolume();
    std::vector<uint8_t> target(v.leaves[0].GetDataSize());
    for (auto _ : state)
    {
        for (const Raster& leaf : v.leaves)
        {
            std::memcpy(target.data(), leaf.GetData(), leaf.GetDataSize());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
}

void BM_LZ4CompressOneThread(benchmark::State& state)
{
    const Volume& v = GetVolume();
    uint64_t stored = 0;
    for (auto _ : state)
    {
        stored = 0;
        for (size_t i = 0; i < v.leaves.size(); ++i)
        {
            ProjectIO::EncodedBody body =
                ProjectIO::EncodeImageBody(v.leaves[i].GetData(), v.leaves[i].GetDataSize(),
                                           nullptr, 0, int(i), nullptr, kVoxelBytes);
            stored += uint64_t(body.size);
            benchmark::DoNotOptimize(body.bytes.get());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
    state.counters["ratio"] = double(VolumeBytes()) / double(stored);
}

// The ceiling AddBlock aims at: the same compression on every core, nothing else.
void BM_LZ4CompressAllThreads(benchmark::State& state)
{
    const Volume& v = GetVolume();
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < n; ++t)
        {
            threads.emplace_back(
                [&v, t, n]
                {
                    for (size_t i = t; i < v.leaves.size(); i += n)
                    {
                        ProjectIO::EncodedBody body = ProjectIO::EncodeImageBody(
                            v.leaves[i].GetData(), v.leaves[i].GetDataSize(), nullptr, 0, int(i),
                            nullptr, kVoxelBytes);
                        benchmark::DoNotOptimize(body.bytes.get());
                    }
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
}

void BM_LZ4DecompressOneThread(benchmark::State& state)
{
    const Volume& v = GetVolume();
    std::vector<ProjectIO::EncodedBody> bodies;
    for (size_t i = 0; i < v.leaves.size(); ++i)
    {
        bodies.push_back(ProjectIO::EncodeImageBody(v.leaves[i].GetData(),
                                                    v.leaves[i].GetDataSize(), nullptr, 0, int(i),
                                                    nullptr, kVoxelBytes));
    }
    std::vector<uint8_t> out(v.leaves[0].GetDataSize());
    for (auto _ : state)
    {
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            benchmark::DoNotOptimize(ProjectIO::DecodeImageBody(
                reinterpret_cast<uint8_t*>(bodies[i].bytes.get()), uint64_t(bodies[i].size),
                out.data(), out.size(), nullptr, 0, int(i), kVoxelBytes));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
}

void BM_AddBlock(benchmark::State& state)
{
    GetVolume();
    std::filesystem::path path;
    for (auto _ : state)
    {
        path = WriteProject("write");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
    state.counters["fileMB"] = double(std::filesystem::file_size(path)) / (1 << 20);
}

void BM_GetBlockSynchronous(benchmark::State& state)
{
    const Volume& v = GetVolume();
    const std::filesystem::path path = WriteProject("read");
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    for (auto _ : state)
    {
        for (size_t i = 0; i < v.leaves.size(); ++i)
        {
            Raster r =
                project.GetBlockSynchronous(0, v.firstLeaf + int(i), MemoryReservation(), false);
            if (!r.Valid())
            {
                state.SkipWithError("a block could not be read");
                return;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
}

void BM_GetBlockSynchronousAllThreads(benchmark::State& state)
{
    const Volume& v = GetVolume();
    const std::filesystem::path path = WriteProject("readall");
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < n; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (size_t i = t; i < v.leaves.size(); i += n)
                    {
                        benchmark::DoNotOptimize(project.GetBlockSynchronous(
                            0, v.firstLeaf + int(i), MemoryReservation(), false));
                    }
                });
        }
        for (auto& t : threads)
        {
            t.join();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * VolumeBytes()));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LZ4CompressOneThread)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LZ4CompressAllThreads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LZ4DecompressOneThread)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AddBlock)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GetBlockSynchronous)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_GetBlockSynchronousAllThreads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
} // namespace

// Errors and warnings reach the console; the per-block information lines do not.
void ConsoleErrors(const char* format, va_list args)
{
    static thread_local bool show = false;
    if (std::strcmp(format, "E: ") == 0 || std::strcmp(format, "W: ") == 0)
    {
        show = true;
    }
    else if (std::strcmp(format, "I: ") == 0)
    {
        show = false;
    }
    if (show)
    {
        std::vfprintf(stderr, format, args);
    }
}

int main(int argc, char** argv)
{
    LoggingFunc = ConsoleErrors;
    // Our own flag first; Google Benchmark refuses flags it does not know.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind("--volume_mb=", 0) == 0)
        {
            g_volumeBytes = std::strtoull(arg.c_str() + 12, nullptr, 10) << 20;
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(BenchFolder(), ignored);
    return 0;
}
