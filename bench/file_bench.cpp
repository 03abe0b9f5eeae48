#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
// Voxel-like data: smooth runs with some noise, as blocks of a volume compress.
std::vector<char> BlockData(size_t n)
{
    std::vector<char> data(n);
    uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<char>((i / 64) % 200 + ((state >> 28) & 3));
    }
    return data;
}
} // namespace

static void BM_WriteCompressed(benchmark::State& state)
{
    const std::vector<char> data = BlockData(1 << 20);
    for (auto _ : state)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.WriteCompressed(data.data(), data.size());
        benchmark::DoNotOptimize(file.GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_WriteCompressed);

static void BM_ReadCompressed(benchmark::State& state)
{
    const std::vector<char> data = BlockData(1 << 20);
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.WriteCompressed(data.data(), data.size());
    std::vector<char> back(data.size());
    for (auto _ : state)
    {
        file.Seek(0);
        file.ReadCompressed(back.data(), back.size());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ReadCompressed);

// Many small writes into the growing in-memory stream.
static void BM_AppendableSmallWrites(benchmark::State& state)
{
    const int32_t value = 42;
    const int writes = 1 << 18;
    for (auto _ : state)
    {
        MemoryFileAppenable file;
        for (int i = 0; i < writes; ++i)
        {
            file.Write(reinterpret_cast<const char*>(&value), sizeof(value));
        }
        benchmark::DoNotOptimize(file.GetPointerConst());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * writes * int64_t(sizeof(value)));
}
BENCHMARK(BM_AppendableSmallWrites);

static void BM_SerialiseFloatList(benchmark::State& state)
{
    const std::vector<float> values(1 << 18, 1.5f);
    for (auto _ : state)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        QeSerialisation::Write(file, values);
        file.Seek(0);
        std::vector<float> back;
        QeSerialisation::Read(file, back);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(values.size() * 4 * 2));
}
BENCHMARK(BM_SerialiseFloatList);
