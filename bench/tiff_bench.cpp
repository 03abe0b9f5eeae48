// Plane read throughput of the TIFF reader, as the plane-wise conversion reads:
// whole planes of a 16-bit multi-page file, uncompressed and deflated. Rates are in
// bytes of decoded voxels per second. The files (1024 x 1024 x 16 pages, a smooth
// picture with noise) are written by Debian's tifffile, so that its own reading of
// the same files can be timed beside.
#include "foundation/voxels/readers/tiff/TIFFReader.h"

#include "PythonWrittenFiles.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int kEdge = 1024;
constexpr int kPages = 16;

const char* kWriter = R"(
import sys
import numpy as np
import tifffile
folder = sys.argv[1]
rng = np.random.default_rng(1)
yy, xx = np.mgrid[0:1024, 0:1024]
base = (np.sin(xx / 40.0) * np.cos(yy / 55.0) * 20000 + 30000).astype(np.int32)
stack = np.stack([base + rng.integers(0, 512, base.shape) for _ in range(16)]).astype(np.uint16)
tifffile.imwrite(folder + '/plain.tif', stack, photometric='minisblack')
tifffile.imwrite(folder + '/deflate.tif', stack, photometric='minisblack', compression='zlib')
)";

using Files = PythonWrittenFiles;

const Files& BenchFiles()
{
    static Files files("tiff", kWriter);
    return files;
}

void ReadPlanes(benchmark::State& state, const char* name)
{
    const Files& files = BenchFiles();
    if (!files.ok)
    {
        state.SkipWithError("the files could not be written (python3-tifffile missing?)");
        return;
    }
    static TIFFReader* reader = nullptr;
    if (state.thread_index() == 0)
    {
        reader = new TIFFReader();
        reader->OpenFile((files.folder / name).string());
    }
    // The other threads start their loop only after thread 0 has set up.
    int z = state.thread_index();
    for (auto _ : state)
    {
        Raster plane =
            reader->ReadBlock(glm::ivec3(0, 0, z % kPages), glm::ivec3(kEdge, kEdge, 1), 0);
        benchmark::DoNotOptimize(plane.GetData());
        ++z;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEdge * kEdge * 2);
    if (state.thread_index() == 0)
    {
        delete reader;
        reader = nullptr;
    }
}

void Uncompressed(benchmark::State& state)
{
    ReadPlanes(state, "plain.tif");
}

void Deflate(benchmark::State& state)
{
    ReadPlanes(state, "deflate.tif");
}
} // namespace

BENCHMARK(Uncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Uncompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(4);
BENCHMARK(Deflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Deflate)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(4);
