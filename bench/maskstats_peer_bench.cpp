// Mask statistics of a 512-cubed 16-bit volume with 1,000 labelled objects: the engine's
// calculator over the converted project and its mask file (blocks read, decoded and
// measured on one thread, as the host runs it) beside two peers over the same arrays in
// memory, in one run: scipy.ndimage's labelled statistics (sum, mean, variance, minimum,
// maximum and center_of_mass per label), a weak peer whose labelled minimum and maximum
// take most of its time, and NumPy computing the same table the fast way (counts and sums
// by bincount, then minimum, maximum, deviation and centroid inside each label's bounding
// box from scipy.ndimage.find_objects, the unlabelled voxels over the whole volume). Each peer also
// reads our CSV back and reports the largest relative difference of the figures it computes.
//
// Settings (environment):
//   VE_MASKSTATS_SIDE  edge of the cube in voxels (default 512, a multiple of 64)
//   VE_MASKSTATS_DIR   where the project and the arrays go (default
//                      /tmp/veltrin-maskstats-<side>); made once and reused
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "PeerResults.h"
#include "foundation/voxels/maskstats/MaskStatsCalculator.h"
#include "projectfileio/ProjectIO.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kBlock = 64;
constexpr int kObjects = 1000;

struct Data
{
    int side = 512;
    fs::path dir;
    ProjectIO::Project project;
    std::string error;
};

// Version 1 .npy of a (side, side, side) uint16 array.
bool WriteNpy(const fs::path& path, const std::vector<uint16_t>& voxels, int side)
{
    std::string header = "{'descr': '<u2', 'fortran_order': False, 'shape': (" +
                         std::to_string(side) + ", " + std::to_string(side) + ", " +
                         std::to_string(side) + "), }";
    header.append(64 - (10 + header.size() + 1) % 64, ' ');
    header += '\n';
    std::ofstream out(path, std::ios::binary);
    const uint16_t length = uint16_t(header.size());
    out.write("\x93NUMPY\x01\x00", 8);
    out.write(reinterpret_cast<const char*>(&length), 2);
    out << header;
    out.write(reinterpret_cast<const char*>(voxels.data()), std::streamsize(voxels.size() * 2));
    return bool(out);
}

// The block of the volume with corner `at`.
Raster Cut(const std::vector<uint16_t>& voxels, int side, const glm::ivec3& at)
{
    Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
    for (int z = 0; z < kBlock; ++z)
        for (int y = 0; y < kBlock; ++y)
        {
            const size_t from =
                (size_t(at.z + z) * size_t(side) + size_t(at.y + y)) * size_t(side) + size_t(at.x);
            std::memcpy(r.GetScanLinePtr(y, z, true), voxels.data() + from, kBlock * 2);
        }
    return r;
}

glm::ivec3 CellOf(int level, int levelIndex)
{
    glm::ivec3 cell(0);
    for (int d = level - 1; d >= 0; --d)
    {
        const int digit = (levelIndex >> (3 * d)) & 7;
        cell = cell * 2 + glm::ivec3(digit & 1, (digit >> 1) & 1, (digit >> 2) & 1);
    }
    return cell;
}

// The octree of `voxels` (leaves; the coarser levels zero: statistics read the leaves).
bool Store(ProjectIO::Project project, const std::vector<uint16_t>& voxels, int side, int height)
{
    project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, glm::ivec3(kBlock), 1, height);
    bool ok = true;
    int path = 0;
    for (int level = 0; level <= height; ++level)
        for (int i = 0; i < (1 << (3 * level)); ++i, ++path)
        {
            const Raster block = level == height
                                     ? Cut(voxels, side, CellOf(level, i) * kBlock)
                                     : Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
            ok = project.AddBlock(block, 0, path, MemoryReservation(), false) && ok;
        }
    project.FinilizeConversion();
    return ok;
}

const Data& TheData()
{
    static const Data data = []
    {
        Data d;
        d.side = std::atoi(EnvOr("VE_MASKSTATS_SIDE", "512").c_str());
        if (d.side < kBlock || d.side % kBlock != 0 || (d.side & (d.side - 1)) != 0)
        {
            d.error = "VE_MASKSTATS_SIDE must be a power of two from 64";
            return d;
        }
        d.dir = EnvOr("VE_MASKSTATS_DIR", "/tmp/veltrin-maskstats-" + std::to_string(d.side));
        int height = 0;
        while ((kBlock << height) < d.side)
        {
            ++height;
        }
        const fs::path container = d.dir / "stats" / "stats.veg";
        if (!fs::exists(d.dir / "done"))
        {
            fs::remove_all(d.dir);
            fs::create_directories(d.dir);
            const size_t n = size_t(d.side) * size_t(d.side) * size_t(d.side);
            std::vector<uint16_t> image(n), labels(n, 0);
            std::mt19937 random(12345);
            for (size_t i = 0; i < n; ++i)
            {
                image[i] = uint16_t(random() & 0xFFF);
            }
            // Balls of radius 6 to 20 voxels; later ones cover earlier ones.
            std::uniform_int_distribution<int> centre(0, d.side - 1), radius(6, 20);
            for (int label = 1; label <= kObjects; ++label)
            {
                const glm::ivec3 c(centre(random), centre(random), centre(random));
                const int r = radius(random);
                for (int z = std::max(0, c.z - r); z <= std::min(d.side - 1, c.z + r); ++z)
                    for (int y = std::max(0, c.y - r); y <= std::min(d.side - 1, c.y + r); ++y)
                        for (int x = std::max(0, c.x - r); x <= std::min(d.side - 1, c.x + r); ++x)
                        {
                            const glm::ivec3 o = glm::ivec3(x, y, z) - c;
                            if (o.x * o.x + o.y * o.y + o.z * o.z <= r * r)
                            {
                                labels[(size_t(z) * size_t(d.side) + size_t(y)) * size_t(d.side) +
                                       size_t(x)] = uint16_t(label);
                            }
                        }
            }
            const bool ok =
                WriteNpy(d.dir / "image.npy", image, d.side) &&
                WriteNpy(d.dir / "labels.npy", labels, d.side) &&
                Store(ProjectIO::CreateProject(d.dir, "stats", false), image, d.side, height) &&
                Store(ProjectIO::CreateProject(d.dir / "stats", "stats", true), labels, d.side,
                      height);
            if (!ok)
            {
                d.error = "the volume could not be written to " + d.dir.string();
                return d;
            }
            std::ofstream(d.dir / "done") << "1";
        }
        d.project = ProjectIO::OpenProject(container);
        if (d.project.GetStatus() == ProjectIO::PS_CLOSED)
        {
            d.error = "the project could not be opened";
        }
        // Volumes in voxels, so that they are the counts the peer gives.
        d.project.SetVoxelSize(1.0f, 1.0f, 1.0f);
        return d;
    }();
    return data;
}

// Times the peer's statistics over the arrays (loading not counted), then compares our
// CSV with its figures.
const char* const kPeer = R"PY(
import csv, sys, time, warnings
import numpy
from scipy import ndimage
# Labels that later balls covered whole have no voxels: their figures are NaN.
warnings.simplefilter("ignore", RuntimeWarning)
image = numpy.load(sys.argv[1])
labels = numpy.load(sys.argv[2])
index = numpy.arange(0, int(labels.max()) + 1)
def timed(name, function):
    start = time.perf_counter()
    result = function(image, labels, index)
    print("scipy_%s_s: %f s" % (name, time.perf_counter() - start))
    return result
start = time.perf_counter()
sums = timed("sum", ndimage.sum)
means = timed("mean", ndimage.mean)
variances = timed("variance", ndimage.variance)
minima = timed("minimum", ndimage.minimum)
maxima = timed("maximum", ndimage.maximum)
centres = timed("center_of_mass", ndimage.center_of_mass)
seconds = time.perf_counter() - start
counts = numpy.bincount(labels.ravel(), minlength=len(index))
print("scipy_s: %f s" % seconds)
worst = 0.0
rows = 0
with open(sys.argv[3], newline="", encoding="latin-1") as stream:
    reader = csv.reader(stream)
    next(reader)
    for row in reader:
        label = int(row[0])
        if counts[label] == 0:
            continue
        ours = [float(v) for v in (row[1], row[5], row[6], row[7], row[8])]
        theirs = [counts[label], minima[label], maxima[label], sums[label], means[label]]
        for a, b in zip(ours, theirs):
            worst = max(worst, abs(a - b) / max(1.0, abs(b)))
        rows += 1
print("labels_compared: %d count" % rows)
print("max_relative_difference: %g" % worst)
)PY";

// The same table with NumPy: counts and sums of all labels in two bincount passes over the
// arrays, the rest per label inside its bounding box.
const char* const kNumpyPeer = R"PY(
import csv, sys, time
import numpy
from scipy import ndimage
image = numpy.load(sys.argv[1])
labels = numpy.load(sys.argv[2])
start = time.perf_counter()
flat = labels.ravel()
count = int(labels.max()) + 1
counts = numpy.bincount(flat, minlength=count)
sums = numpy.bincount(flat, weights=image.ravel(), minlength=count)
# Unlabelled voxels (label 0) are a row too, over the whole volume.
boxes = [tuple(slice(0, n) for n in labels.shape)] + ndimage.find_objects(labels)
table = {}
for label, box in enumerate(boxes):
    if box is None or counts[label] == 0:
        continue
    inside = labels[box] == label
    values = image[box][inside].astype(numpy.float64)
    where = numpy.nonzero(inside)
    # The sample deviation (n - 1), as ours.
    mean = sums[label] / counts[label]
    # Centroids from the volume's centre, as ours.
    centroid = [float(w.mean()) + s.start - (n - 1) / 2.0
                for w, s, n in zip(where, box, labels.shape)]
    table[label] = (counts[label], values.min(), values.max(), sums[label], mean,
                    float(numpy.sqrt(((values - mean) ** 2).sum() / max(len(values) - 1, 1))),
                    centroid)
print("numpy_s: %f s" % (time.perf_counter() - start))
worst = 0.0
rows = 0
with open(sys.argv[3], newline="", encoding="latin-1") as stream:
    reader = csv.reader(stream)
    next(reader)
    for row in reader:
        label = int(row[0])
        if label not in table:
            continue
        n, low, high, total, mean, deviation, (z, y, x) = table[label]
        ours = [float(row[i]) for i in (1, 2, 3, 4, 5, 6, 7, 8, 9)]
        theirs = [n, x, y, z, low, high, total, mean, deviation]
        for a, b in zip(ours, theirs):
            worst = max(worst, abs(a - b) / max(1.0, abs(b)))
        rows += 1
print("numpy_labels_compared: %d count" % rows)
print("numpy_max_relative_difference: %g" % worst)
)PY";

void MaskStatisticsVsScipy(benchmark::State& state)
{
    const Data& d = TheData();
    if (!d.error.empty())
    {
        state.SkipWithError(d.error.c_str());
        return;
    }
    for (auto _ : state)
    {
        MaskStatsCalculator calculator(d.project);
        const auto start = Clock::now();
        const bool calculated = calculator.Calculate("default", true);
        const double ours = Seconds(start);
        const fs::path csv = d.dir / "stats.csv";
        if (!calculated || !calculator.ExportResultsToCSV(csv.string()))
        {
            state.SkipWithError("the statistics failed");
            return;
        }
        state.SetIterationTime(ours);
        const fs::path script = d.dir / "peer_maskstats.py";
        std::ofstream(script) << kPeer;
        bool ok = false;
        const auto peer = RunPeer("/usr/bin/python3 '" + script.string() + "' '" +
                                      (d.dir / "image.npy").string() + "' '" +
                                      (d.dir / "labels.npy").string() + "' '" + csv.string() + "'",
                                  ok);
        if (!ok || peer.count("scipy_s") == 0)
        {
            state.SkipWithError("the scipy peer failed (python3-scipy missing?)");
            return;
        }
        const fs::path numpyScript = d.dir / "peer_maskstats_numpy.py";
        std::ofstream(numpyScript) << kNumpyPeer;
        const auto numpyPeer = RunPeer(
            "/usr/bin/python3 '" + numpyScript.string() + "' '" + (d.dir / "image.npy").string() +
                "' '" + (d.dir / "labels.npy").string() + "' '" + csv.string() + "'",
            ok);
        if (!ok || numpyPeer.count("numpy_s") == 0)
        {
            state.SkipWithError("the NumPy peer failed");
            return;
        }
        const double voxels = double(d.side) * d.side * d.side;
        Print("side", d.side, "voxels");
        Print("objects", kObjects, "count");
        Print("our_ms", ours * 1e3, "ms");
        Print("scipy_ms", peer.at("scipy_s") * 1e3, "ms");
        Print("ratio_scipy_time_to_ours", peer.at("scipy_s") / ours, "x");
        Print("numpy_ms", numpyPeer.at("numpy_s") * 1e3, "ms");
        Print("ratio_numpy_time_to_ours", numpyPeer.at("numpy_s") / ours, "x");
        Print("our_Mvoxels_per_s", voxels / ours / 1e6, "Mvoxel/s");
        for (const char* part : {"sum", "mean", "variance", "minimum", "maximum", "center_of_mass"})
        {
            const std::string name = std::string("scipy_") + part + "_s";
            if (peer.count(name))
            {
                Print((std::string("scipy_") + part + "_ms").c_str(), peer.at(name) * 1e3, "ms");
            }
        }
        Print("labels_compared", peer.at("labels_compared"), "count");
        Print("max_relative_difference", peer.at("max_relative_difference"), "");
        Print("numpy_labels_compared", numpyPeer.at("numpy_labels_compared"), "count");
        Print("numpy_max_relative_difference", numpyPeer.at("numpy_max_relative_difference"), "");
        state.counters["our_ms"] = ours * 1e3;
        state.counters["scipy_ms"] = peer.at("scipy_s") * 1e3;
        state.counters["speedup"] = peer.at("scipy_s") / ours;
        state.counters["numpy_ms"] = numpyPeer.at("numpy_s") * 1e3;
        state.counters["speedup_numpy"] = numpyPeer.at("numpy_s") / ours;
    }
}
} // namespace

BENCHMARK(MaskStatisticsVsScipy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
