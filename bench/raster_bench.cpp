// Throughput of the raster operations the conversion runs on every block:
// halving for the coarser octree levels and 16-to-8-bit conversion. Rates are
// in bytes of input per second.
#include "foundation/voxels/raster/Raster.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace
{
Raster Volume(Raster::DataType type, int edge)
{
    Raster r = Raster::ConstructEmpty(type, glm::ivec3(edge));
    uint32_t state = 12345;
    uint8_t* p = r.GetData();
    for (uint64_t i = 0; i < r.GetDataSize(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        p[i] = uint8_t(state >> 24);
    }
    return r;
}

void Halve(benchmark::State& state, Raster::DataType type)
{
    const Raster volume = Volume(type, int(state.range(0)));
    for (auto _ : state)
    {
        Raster half = volume.DownSample2X();
        benchmark::DoNotOptimize(half.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(volume.GetDataSize()));
}

void To8Bit(benchmark::State& state, Raster::DataType type)
{
    const Raster volume = Volume(type, int(state.range(0)));
    for (auto _ : state)
    {
        Raster bytes = volume.ConvertTo8Bit();
        benchmark::DoNotOptimize(bytes.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(volume.GetDataSize()));
}
} // namespace

BENCHMARK_CAPTURE(Halve, R16, Raster::R16)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Halve, RGB8, Raster::RGB8)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Halve, RF, Raster::RF)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(To8Bit, R16, Raster::R16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(To8Bit, RGB16, Raster::RGB16)->Arg(256)->Unit(benchmark::kMillisecond);
