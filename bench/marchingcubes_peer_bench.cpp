// Surfaces of the peers' 1 GiB volume (make_volume.py) at one iso level: our extraction
// beside VTK's flying edges (peer_marching_cubes.py) at the same thread count, in one run.
// Ours is the engine's pipeline on the CPU: the volume cut into slabs of whole planes
// (rasters), each thresholded into a binary raster (the mask pass's job) and marched on a
// worker, then all merged into one welded mesh. Prints Mvoxel/s of both and their ratio,
// the time of each of our phases and both vertex and triangle counts, and how each places
// its vertices: ours at the midpoints of the cut edges (binary and label rasters hold no
// values in between), flying edges interpolated along them. Then the quadric simplifier's
// triangles removed per second on a mesh of about ten million triangles cut from the same
// surface, beside VTK's quadric decimation (bench/peer_vtk_decimate.py) removing the same
// share of the same mesh, and their ratio.
//
// Settings (environment):
//   VE_PEER_SHAPE       ZxYxX of the volume (default 512x1024x1024)
//   VE_PEER_VOLUME_DIR  where the volume is (default /tmp/veltrin-peervol-<shape>); its
//                       "volume.npy" is written by make_volume.py when missing
//   VE_PEERS_DIR        the peer scripts (default ../shared/peers beside the source tree)
//   VE_PEER_ISO         iso level in counts (default 400, as the peer's)
//   VE_MC_SLAB          planes of cubes per raster (default 16)
//   VE_MC_SIMPLIFY_TRIANGLES  size of the simplified mesh (default 10000000)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "PeerResults.h"
#include "foundation/marchingcubes/MarchingCubes.h"
#include "foundation/marchingcubes/QuadricSimplifier.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

struct Volume
{
    glm::ivec3 size{0}; // x, y, z
    std::vector<uint16_t> voxels;
    fs::path npy;
    fs::path peers;
    double iso = 400;
    std::string error;
};

// The uint16 (z, y, x) array of a version 1 .npy file.
bool ReadNpy(Volume& v)
{
    std::ifstream in(v.npy, std::ios::binary);
    char magic[10];
    if (!in.read(magic, 10) || std::memcmp(magic, "\x93NUMPY", 6) != 0)
    {
        return false;
    }
    const size_t headerLength = size_t(uint8_t(magic[8])) | size_t(uint8_t(magic[9])) << 8;
    std::string header(headerLength, ' ');
    in.read(header.data(), std::streamsize(headerLength));
    int z = 0, y = 0, x = 0;
    const size_t shape = header.find("'shape': (");
    if (header.find("<u2") == std::string::npos ||
        header.find("'fortran_order': False") == std::string::npos || shape == std::string::npos ||
        std::sscanf(header.c_str() + shape + 10, "%d, %d, %d", &z, &y, &x) != 3)
    {
        return false;
    }
    v.size = glm::ivec3(x, y, z);
    v.voxels.resize(size_t(x) * size_t(y) * size_t(z));
    return bool(
        in.read(reinterpret_cast<char*>(v.voxels.data()), std::streamsize(v.voxels.size() * 2)));
}

const Volume& TheVolume()
{
    static Volume v = []
    {
        Volume v;
        const std::string shape = EnvOr("VE_PEER_SHAPE", "512x1024x1024");
        const fs::path folder =
            EnvOr("VE_PEER_VOLUME_DIR",
                  (fs::temp_directory_path() / ("veltrin-peervol-" + shape)).string());
        v.peers = EnvOr("VE_PEERS_DIR", VE_PEERS_DEFAULT);
        v.iso = std::atof(EnvOr("VE_PEER_ISO", "400").c_str());
        v.npy = folder / "volume.npy";
        if (!fs::exists(v.npy))
        {
            std::printf("writing the %s volume into %s (it stays for later runs)\n", shape.c_str(),
                        folder.c_str());
            const std::string command = "/usr/bin/python3 '" +
                                        (v.peers / "make_volume.py").string() + "' --shape " +
                                        shape + " --out '" + folder.string() + "' > /dev/null";
            if (std::system(command.c_str()) != 0)
            {
                v.error = "make_volume.py failed";
                return v;
            }
        }
        if (!ReadNpy(v))
        {
            v.error = "cannot read " + v.npy.string();
        }
        return v;
    }();
    return v;
}

struct Extraction
{
    MarchingCubesMeshPtr mesh;
    double marchSeconds = 0;
    double mergeSeconds = 0;
};

// Planes [z0, z1] of the volume as the binary raster of voxels at or above the iso level,
// written into the worker's raster (made anew only when the slab's size changes: the mask
// pass, too, writes into buffers it keeps).
void Threshold(const Volume& v, int z0, int z1, uint16_t iso, Raster& r)
{
    const glm::ivec3 size(v.size.x, v.size.y, z1 - z0 + 1);
    if (!r.Valid() || r.GetSize() != size)
    {
        r = Raster::ConstructEmpty(Raster::R8, size);
    }
    for (int z = z0; z <= z1; ++z)
    {
        for (int y = 0; y < v.size.y; ++y)
        {
            const uint16_t* src =
                v.voxels.data() + (size_t(z) * size_t(v.size.y) + size_t(y)) * size_t(v.size.x);
            uint8_t* dst = r.GetScanLinePtr(y, z - z0, true);
            for (int x = 0; x < v.size.x; ++x)
            {
                dst[x] = src[x] >= iso ? 255 : 0;
            }
        }
    }
}

// Our extraction of planes [0, planes) with `threads` workers taking slabs in turn.
Extraction Extract(const Volume& v, int planes, int threads)
{
    const int slab = std::max(1, std::atoi(EnvOr("VE_MC_SLAB", "16").c_str()));
    // A voxel is inside at or above the level; the peer's contour lies between a voxel below
    // it and one at or above it, the same edges.
    const uint16_t iso = uint16_t(std::clamp(std::ceil(v.iso), 0.0, 65535.0));
    PartialMeshCollector collector;
    collector.Reset(1);
    const int cubes = planes - 1;
    const int slabs = (cubes + slab - 1) / slab;
    std::atomic<int> next{0};
    const auto start = Clock::now();
    auto work = [&]
    {
        Raster r;
        for (int k = next++; k < slabs; k = next++)
        {
            const int z0 = k * slab;
            const int z1 = std::min(z0 + slab, cubes);
            Threshold(v, z0, z1, iso, r);
            MarchingCubes::MarchBinaryBlock(r, glm::ivec3(0), r.GetSize() - 1, glm::ivec3(0, 0, z0),
                                            v.size, collector);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
    {
        pool.emplace_back(work);
    }
    work();
    for (auto& t : pool)
    {
        t.join();
    }
    Extraction e;
    e.marchSeconds = Seconds(start);
    const auto merge = Clock::now();
    e.mesh = MarchingCubes::MergeLabelMesh(collector, false, 1, unsigned(threads));
    e.mergeSeconds = Seconds(merge);
    return e;
}

void MarchingCubesVsFlyingEdges(benchmark::State& state)
{
    const Volume& v = TheVolume();
    if (!v.error.empty())
    {
        state.SkipWithError(v.error.c_str());
        return;
    }
    const int threads = int(state.range(0)) > 0
                            ? int(state.range(0))
                            : int(std::max(1u, std::thread::hardware_concurrency()));
    const double voxels = double(v.voxels.size());
    for (auto _ : state)
    {
        bool ok = false;
        char iso[32];
        std::snprintf(iso, sizeof iso, "%g", v.iso);
        const auto peer =
            RunPeer("/usr/bin/python3 '" + (v.peers / "peer_marching_cubes.py").string() +
                        "' --npy '" + v.npy.string() + "' --iso " + iso +
                        " --methods flyingedges --threads " + std::to_string(threads),
                    ok);
        if (!ok || peer.count("flyingedges_s") == 0)
        {
            state.SkipWithError("peer_marching_cubes.py failed");
            return;
        }
        const Extraction e = Extract(v, v.size.z, threads);
        const double ours = e.marchSeconds + e.mergeSeconds;
        state.SetIterationTime(ours);
        const double peerMvps = peer.at("flyingedges_Mvoxels_per_s");
        const double ourMvps = voxels / ours / 1e6;
        Print("threads", threads, "count");
        Print("iso", v.iso, "counts");
        Print("flyingedges_Mvoxels_per_s", peerMvps, "Mvoxel/s");
        Print("our_Mvoxels_per_s", ourMvps, "Mvoxel/s");
        Print("ratio_to_flyingedges", ourMvps / peerMvps, "x");
        std::printf("our_vertex_placement: edge_midpoints (binary and label rasters)\n");
        std::printf("flyingedges_vertex_placement: interpolated (scalar values)\n");
        Print("flyingedges_s", peer.at("flyingedges_s"), "s");
        Print("our_s", ours, "s");
        Print("our_threshold_and_march_s", e.marchSeconds, "s");
        Print("our_merge_s", e.mergeSeconds, "s");
        Print("flyingedges_vertices", peer.at("flyingedges_vertices"), "count");
        Print("our_vertices", double(e.mesh->vertexCount), "count");
        Print("flyingedges_triangles", peer.at("flyingedges_triangles"), "count");
        Print("our_triangles", double(e.mesh->triangleCount), "count");
        state.counters["ours_Mvps"] = ourMvps;
        state.counters["peer_Mvps"] = peerMvps;
        state.counters["ratio"] = ourMvps / peerMvps;
    }
}

// The mesh as the decimation peer reads it: vertex and triangle counts (int64), positions
// (float32 x, y, z) and corners (int32).
bool WriteMeshForPeer(const MarchingCubesMesh& mesh, const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    const int64_t counts[2] = {int64_t(mesh.vertexCount), int64_t(mesh.triangleCount)};
    out.write(reinterpret_cast<const char*>(counts), sizeof counts);
    std::vector<float> positions;
    positions.reserve(size_t(mesh.vertexCount) * 3);
    for (const MarchingCubesVertex& v : mesh.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    out.write(reinterpret_cast<const char*>(positions.data()),
              std::streamsize(positions.size() * sizeof(float)));
    const std::vector<int32_t> corners(
        mesh.indices.begin(), mesh.indices.begin() + std::ptrdiff_t(mesh.triangleCount * 3));
    out.write(reinterpret_cast<const char*>(corners.data()),
              std::streamsize(corners.size() * sizeof(int32_t)));
    return bool(out);
}

// Two thirds of the triangles collapsed away (to a third), as the simplifying merge does.
void Simplification(benchmark::State& state)
{
    const Volume& v = TheVolume();
    if (!v.error.empty())
    {
        state.SkipWithError(v.error.c_str());
        return;
    }
    const double wanted = std::atof(EnvOr("VE_MC_SIMPLIFY_TRIANGLES", "10000000").c_str());
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // The surface grows about evenly with depth: a first cut gives the planes per triangle.
    const int probe = std::min(v.size.z, 64);
    const double perPlane = double(Extract(v, probe, threads).mesh->triangleCount) / double(probe);
    const int planes = std::clamp(int(wanted / std::max(perPlane, 1.0)), 2, v.size.z);
    const MarchingCubesMeshPtr mesh = Extract(v, planes, threads).mesh;
    for (auto _ : state)
    {
        QuadricSimplifier simplifier;
        simplifier.SetMesh(*mesh);
        const auto start = Clock::now();
        simplifier.Simplify(int(mesh->triangleCount / 3), 7.0, false);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        const double removed = double(mesh->triangleCount) - double(simplifier.Triangles().size());
        Print("simplify_input_triangles", double(mesh->triangleCount), "count");
        Print("simplify_output_triangles", double(simplifier.Triangles().size()), "count");
        Print("simplify_s", seconds, "s");
        Print("simplify_triangles_removed_per_s", removed / seconds / 1e6, "Mtriangles/s");
        state.counters["removed_per_s"] = removed / seconds;

        const fs::path file =
            fs::temp_directory_path() / ("veltrin-decimate-" + std::to_string(getpid()) + ".bin");
        bool ok = WriteMeshForPeer(*mesh, file);
        char reduction[32];
        std::snprintf(reduction, sizeof reduction, "%.6f",
                      removed / std::max(double(mesh->triangleCount), 1.0));
        const auto peer =
            ok ? RunPeer(
                     "/usr/bin/python3 '" +
                         (fs::path(VE_PROJECT_DIR) / "bench" / "peer_vtk_decimate.py").string() +
                         "' '" + file.string() + "' --reduction " + reduction,
                     ok)
               : std::map<std::string, double>{};
        std::error_code ec;
        fs::remove(file, ec);
        if (!ok || peer.count("vtk_decimation_s") == 0)
        {
            state.SkipWithError("peer_vtk_decimate.py failed (python3-vtk9 installed?)");
            return;
        }
        const double peerRate = peer.at("vtk_decimation_triangles_removed_per_s");
        Print("vtk_decimation_output_triangles", peer.at("vtk_decimation_output_triangles"),
              "count");
        Print("vtk_decimation_s", peer.at("vtk_decimation_s"), "s");
        Print("vtk_decimation_triangles_removed_per_s", peerRate, "Mtriangles/s");
        Print("simplify_ratio_to_vtk_decimation", removed / seconds / 1e6 / peerRate, "x");
        state.counters["peer_removed_per_s"] = peerRate * 1e6;
        state.counters["ratio"] = removed / seconds / 1e6 / peerRate;
    }
}
} // namespace

BENCHMARK(MarchingCubesVsFlyingEdges)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(Simplification)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
