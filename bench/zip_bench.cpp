// Throughput of reading archive entries (MB/s of uncompressed bytes) per method,
// and of the keyed stream scrambler.
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Text-like content: compresses about as well as shaders, menus and metadata.
std::string Content(size_t n)
{
    static const char* words[] = {"volume ",  "octree ", "voxel ", "block ", "render ",
                                  "channel ", "0.25 ",   "1024 ",  "\n"};
    std::string s;
    uint32_t x = 2463534242u;
    while (s.size() < n)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += words[x % 9];
    }
    s.resize(n);
    return s;
}

void ReadEntry(benchmark::State& state, int method, bool scramble)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const std::string content = Content(size);
    Qe::FileHandle archive(std::make_unique<MemoryFileAppenable>(), "bench.zip");
    {
        Qe::ZipWriter writer(archive, "BenchPassword");
        writer.AddFile(
            "entry",
            Qe::FileHandle(std::make_unique<Qe::MemoryFile>(content.data(), size), "entry"), method,
            scramble);
    }
    Qe::ZipReader reader(archive, "BenchPassword");
    for (auto _ : state)
    {
        Qe::FileHandle entry = reader.OpenFile(0);
        benchmark::DoNotOptimize(entry.GetPointerConst());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_ReadDeflate(benchmark::State& state)
{
    ReadEntry(state, 8, false);
}
void BM_ReadLz4(benchmark::State& state)
{
    ReadEntry(state, 30, false);
}
void BM_ReadLz4Scrambled(benchmark::State& state)
{
    ReadEntry(state, 30, true);
}
void BM_ReadStored(benchmark::State& state)
{
    ReadEntry(state, 0, false);
}

void BM_Scramble(benchmark::State& state)
{
    std::vector<char> buffer(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state)
    {
        Qe::Scramble(buffer.data(), buffer.size(), "BenchPassword");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(BM_ReadDeflate)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(BM_ReadLz4)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(BM_ReadLz4Scrambled)->Arg(16 << 20);
BENCHMARK(BM_ReadStored)->Arg(16 << 20);
BENCHMARK(BM_Scramble)->Arg(4 << 10)->Arg(16 << 20);
