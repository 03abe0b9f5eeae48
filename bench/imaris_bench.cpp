// Block reads of an Imaris file opened as a project, beside the HDF5 reader reading the
// same boxes: what the project adds over the reader. The files (512 x 512 x 128, 16-bit,
// one channel, gzip in 128 x 128 x 16 chunks as Imaris stores them) are written by
// Debian's h5py: one with its three resolution levels, one with level 0 only, whose
// coarser blocks the project builds by halving. Rates are in bytes of decoded voxels
// per second.
#include "foundation/voxels/readers/hdf5/HDF5Reader.h"
#include "projectfileio/ProjectIO.h"

#include "PythonWrittenFiles.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* kWriter = R"(
import sys
import h5py
import numpy as np
folder = sys.argv[1]
rng = np.random.default_rng(1)
def text(obj, name, value):
    obj.attrs.create(name, np.array(list(value), dtype='S1'))
zz, yy, xx = np.mgrid[0:128, 0:512, 0:512]
level0 = ((np.sin(xx / 40.0) * np.cos(yy / 55.0) + zz / 128.0) * 15000 + 30000).astype(np.int32)
level0 = (level0 + rng.integers(0, 512, level0.shape)).astype(np.uint16)
levels = [level0, level0[::2, ::2, ::2].copy(), level0[::4, ::4, ::4].copy()]
for name, count in (('pyramid.ims', 3), ('level0.ims', 1)):
    with h5py.File(folder + '/' + name, 'w') as f:
        for l in range(count):
            g = f.create_group('DataSet/ResolutionLevel %d/TimePoint 0/Channel 0' % l)
            z, y, x = levels[l].shape
            text(g, 'ImageSizeX', str(x))
            text(g, 'ImageSizeY', str(y))
            text(g, 'ImageSizeZ', str(z))
            g.create_dataset('Data', data=levels[l], chunks=(16, 128, 128), compression='gzip',
                             compression_opts=2)
)";

using Files = PythonWrittenFiles;

const Files& BenchFiles()
{
    static Files files("imaris", kWriter);
    return files;
}

// Every block of one tree level, read through the project (not kept, so each pass reads
// the file again).
void ProjectLevel(benchmark::State& state, const char* name, int level)
{
    const Files& files = BenchFiles();
    if (!files.ok)
    {
        state.SkipWithError("the files could not be written (python3-h5py missing?)");
        return;
    }
    ProjectIO::Project project = ProjectIO::OpenProject(files.folder / name);
    if (project.GetStatus() == ProjectIO::PS_CLOSED)
    {
        state.SkipWithError("the file did not open");
        return;
    }
    // Level l of the tree holds the paths from (8^l - 1) / 7 on.
    const int first = ((1 << (3 * level)) - 1) / 7;
    const int end = ((1 << (3 * (level + 1))) - 1) / 7;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        for (int path = first; path < end; ++path)
        {
            const Raster block = project.GetBlockSynchronous(0, path, MemoryReservation(), false);
            bytes += block.GetDataSize();
            benchmark::DoNotOptimize(block.GetData());
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["block_x"] = project.GetBlockSize().x;
    state.counters["height"] = project.GetPyramidHeight();
}

// The same boxes as the project's finest level, read by the HDF5 reader itself: by one
// reader, or by a reader opened anew for each pass, as a conversion reads every chunk once
// (the reader checks each stored chunk the first time it reads it), on one thread or
// shared among several, as the Imaris back end's workers read.
void ReaderLeaves(benchmark::State& state, bool openedAnew, int threads)
{
    const Files& files = BenchFiles();
    if (!files.ok)
    {
        state.SkipWithError("the files could not be written (python3-h5py missing?)");
        return;
    }
    auto reader = std::make_unique<HDF5Reader>();
    reader->OpenFile((files.folder / "pyramid.ims").string());
    const glm::ivec3 block(128, 128, 32);
    std::atomic<uint64_t> bytes = 0;
    const auto readShare = [&](int share)
    {
        int box = 0;
        for (int z = 0; z < 128; z += block.z)
            for (int y = 0; y < 512; y += block.y)
                for (int x = 0; x < 512; x += block.x)
                {
                    if (box++ % threads != share)
                    {
                        continue;
                    }
                    const Raster r = reader->ReadBlock(glm::ivec3(x, y, z), block, 0, 0);
                    bytes += r.GetDataSize();
                    benchmark::DoNotOptimize(r.GetData());
                }
    };
    for (auto _ : state)
    {
        if (openedAnew)
        {
            reader = std::make_unique<HDF5Reader>();
            reader->OpenFile((files.folder / "pyramid.ims").string());
        }
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
        {
            workers.emplace_back(readShare, t);
        }
        readShare(0);
        for (std::thread& w : workers)
        {
            w.join();
        }
    }
    state.SetBytesProcessed(int64_t(bytes.load()));
}

BENCHMARK_CAPTURE(ProjectLevel, pyramid_leaves, "pyramid.ims", 2)->Unit(benchmark::kMillisecond);
// Several passes, so that the warm ones weigh.
BENCHMARK_CAPTURE(ReaderLeaves, one_reader, false, 1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(ReaderLeaves, opened_anew, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReaderLeaves, opened_anew_4_threads, true, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ProjectLevel, pyramid_root_from_file, "pyramid.ims", 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProjectLevel, level0_root_built, "level0.ims", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProjectLevel, level0_level1_built, "level0.ims", 1)
    ->Unit(benchmark::kMillisecond);
} // namespace
