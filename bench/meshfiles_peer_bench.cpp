// Mesh files: importing an OBJ file of a million triangles (a 708 x 707 grid of quads cut
// in two, "v" and "f" lines) beside VTK's vtkOBJReader of the same file in the same run,
// and exporting the stored mesh as OBJ text (MB/s). The import parses, builds normals and
// stores the mesh with its LZ4 records, as a project import does; VTK only parses.
#include "PeerResults.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int kColumns = 708;
constexpr int kRows = 707;

struct Files
{
    fs::path folder;
    fs::path obj;
    ProjectIO::DBAccessor db;
    uint64_t triangles = 0;
    double ourSeconds = 0.0;

    Files()
    {
        folder = fs::temp_directory_path() / ("ve-meshfiles-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        obj = folder / "grid.obj";
        std::ofstream out(obj);
        char line[96];
        for (int y = 0; y <= kRows; ++y)
            for (int x = 0; x <= kColumns; ++x)
            {
                const float fx = float(x) * 0.01f, fy = float(y) * 0.01f;
                const int n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", fx, fy,
                                            0.1f * std::sin(fx * 7.0f) * std::cos(fy * 5.0f));
                out.write(line, n);
            }
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
            {
                const int a = y * (kColumns + 1) + x + 1, b = a + 1, c = a + kColumns + 1,
                          d = c + 1;
                const int n =
                    std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
                out.write(line, n);
                triangles += 2;
            }
        db = ProjectIO::DBAccessor::Open(folder / "store", true);
    }
    ~Files() { fs::remove_all(folder); }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void ImportMillionTriangleObj(benchmark::State& state)
{
    Files& f = TheFiles();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        SurfaceMesh mesh(0, "grid.obj", 0, -1);
        if (!mesh.ImportOBJ(f.obj, f.db))
        {
            state.SkipWithError("the import failed");
            return;
        }
        f.ourSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(f.ourSeconds);
    }
    state.counters["triangles"] = double(f.triangles);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(f.obj)));
}

void VtkReadsTheSameObj(benchmark::State& state)
{
    Files& f = TheFiles();
    std::map<std::string, double> peer;
    for (auto _ : state)
    {
        bool ok = false;
        peer = RunPeer("/usr/bin/python3 '" +
                           (fs::path(VE_PROJECT_DIR) / "bench" / "peer_vtk_obj.py").string() +
                           "' '" + f.obj.string() + "'",
                       ok);
        if (!ok || !peer.count("vtk_obj_read_s"))
        {
            state.SkipWithError("the VTK peer did not run");
            return;
        }
        state.SetIterationTime(peer["vtk_obj_read_s"]);
    }
    std::printf("obj_import_s: %.3f s (%llu triangles, stored with its records)\n", f.ourSeconds,
                static_cast<unsigned long long>(f.triangles));
    std::printf("vtk_obj_read_s: %.3f s (%d triangles)\n", peer["vtk_obj_read_s"],
                int(peer["vtk_triangles"]));
    if (f.ourSeconds > 0.0)
        std::printf("obj_import_ratio_to_vtk: %.2f ratio (below 1: ours is faster)\n",
                    f.ourSeconds / peer["vtk_obj_read_s"]);
}

void ExportMillionTriangleObj(benchmark::State& state)
{
    Files& f = TheFiles();
    MeshManager manager;
    manager.LoadTagsFromDB(f.db);
    const fs::path out = f.folder / "exported.obj";
    for (auto _ : state)
        if (!manager.ExportMeshesOBJ({"grid.obj"}, {out.string()}))
        {
            state.SkipWithError("the export failed");
            return;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
}
} // namespace

BENCHMARK(ImportMillionTriangleObj)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(VtkReadsTheSameObj)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(ExportMillionTriangleObj)->Unit(benchmark::kMillisecond)->Iterations(3);
