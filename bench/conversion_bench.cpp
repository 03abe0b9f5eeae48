// Converting a 1 GiB 16-bit volume served from memory into a project, on one core and on
// all cores, beside single-threaded LZ4 compression of the same bytes (the codec the
// project stores blocks with). Rates are input bytes per second; the conversion should be
// bound by compression, not by copying, halving or waiting.
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "projectfileio/BlockCodec.h"
#include "projectfileio/ProjectIO.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const glm::ivec3 kSize(1024, 1024, 512);
const uint64_t kBytes = uint64_t(kSize.x) * kSize.y * kSize.z * 2;

// Structures under a few bits of noise on an empty background, about what a microscope
// delivers of a sample.
const std::vector<uint16_t>& Volume()
{
    static const std::vector<uint16_t> volume = []
    {
        std::vector<uint16_t> v(kBytes / 2);
        uint32_t state = 12345;
        size_t i = 0;
        for (int z = 0; z < kSize.z; ++z)
            for (int y = 0; y < kSize.y; ++y)
                for (int x = 0; x < kSize.x; ++x)
                {
                    state = state * 1664525u + 1013904223u;
                    const uint32_t structure = ((x >> 4) ^ (y >> 4) ^ (z >> 3)) & 0x3F;
                    v[i++] = structure < 32 ? 0 : uint16_t(structure * 400 + (state >> 28));
                }
        return v;
    }();
    return volume;
}

class MemoryReader : public IReader
{
public:
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int) override
    {
        Raster r = Raster::ConstructEmpty(Raster::R16, size);
        const std::vector<uint16_t>& v = Volume();
        const int x0 = std::max(0, offset.x);
        const int x1 = std::min(kSize.x, offset.x + size.x);
        for (int z = 0; z < size.z; ++z)
        {
            const int sz = offset.z + z;
            for (int y = 0; y < size.y && sz < kSize.z; ++y)
            {
                const int sy = offset.y + y;
                if (sy >= kSize.y || x1 <= x0)
                {
                    continue;
                }
                const uint16_t* from = &v[(size_t(sz) * kSize.y + size_t(sy)) * kSize.x + x0];
                std::memcpy(r.GetScanLinePtr(y, z, true) + 2 * (x0 - offset.x), from,
                            size_t(x1 - x0) * 2);
            }
        }
        return r;
    }
    glm::ivec3 GetSize() const override { return kSize; }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return m_boxes; }

    explicit MemoryReader(bool boxes) : m_boxes(boxes) {}

private:
    bool m_boxes;
};

// Threads inherit the affinity of the thread that creates them: the project's and the
// driver's pools are confined with the benchmark's thread.
class CoreLimit
{
public:
    explicit CoreLimit(int cores)
    {
        sched_getaffinity(0, sizeof(m_saved), &m_saved);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c)
        {
            if (CPU_ISSET(c, &m_saved))
            {
                CPU_SET(c, &set);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof(set), &set);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof(m_saved), &m_saved); }

private:
    cpu_set_t m_saved;
};

void Convert(benchmark::State& state, bool boxes)
{
    const int cores =
        state.range(0) == 0 ? int(std::thread::hardware_concurrency()) : int(state.range(0));
    Volume();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("conversion_bench_" + std::to_string(getpid()));
    CoreLimit limit(cores);
    uint64_t stored = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        {
            ProjectIO::Project project = ProjectIO::CreateProject(folder, "bench", false);
            ConversionDriver driver;
            driver.SetInput(DataProvider(std::make_shared<MemoryReader>(boxes)));
            driver.SetOutput(project);
            driver.Start();
            if (driver.HasFailed())
            {
                state.SkipWithError("the conversion failed");
            }
        }
        state.PauseTiming();
        stored = std::filesystem::file_size(folder / "bench" / "bench.veg");
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["cores"] = cores;
    state.counters["stored_MB"] = double(stored) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// The same bytes in blocks of the conversion's leaf size (512 x 512 x 256 voxels), one
// thread.
void Compress(benchmark::State& state)
{
    const std::vector<uint16_t>& v = Volume();
    const uint64_t block = kBytes / 8;
    uint64_t compressed = 0;
    for (auto _ : state)
    {
        compressed = 0;
        for (uint64_t at = 0; at < kBytes; at += block)
        {
            const ProjectIO::EncodedBody body =
                ProjectIO::EncodeImageBody(reinterpret_cast<const uint8_t*>(v.data()) + at, block,
                                           nullptr, 0, 0, nullptr, sizeof(uint16_t));
            compressed += uint64_t(body.size);
            benchmark::DoNotOptimize(body.bytes.get());
        }
    }
    state.counters["ratio"] = double(compressed) / double(kBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
} // namespace

BENCHMARK(Compress)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, boxes, true)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, planes, false)
    ->Arg(0)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
