// Picking a surface mesh with the pointer ray, as the mesh selector and the review laser do:
// MeshSet::FindNearestMesh over 100 closed meshes of about 10 million triangles in all, beside
// VTK's vtkOBBTree::IntersectWithLine over the same triangles (a tree per mesh, the nearest
// hit of all), for the same rays. Prints the time per ray of each and the ratio.
//
// VE_PICK_TRIANGLES: triangles in all (10 million unless set); VE_PICK_RAYS: rays (200);
// VE_PICK_PEER=0 leaves VTK out.
#include "PeerResults.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "support/SurfaceMeshes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kMeshes = 100;

struct Scene
{
    std::unique_ptr<MeshSet> set;
    std::vector<VeTest::TriangleMesh> meshes;
    std::vector<glm::vec3> shifts;
    std::vector<std::pair<glm::vec3, glm::vec3>> rays;
    size_t triangles = 0;
    double ourUsPerRay = 0.0;
    int ourHits = 0;
};

int EnvInt(const char* name, int fallback)
{
    return std::atoi(EnvOr(name, std::to_string(fallback)).c_str());
}

// A 10 x 10 grid of tori 0.25 apart in the plane z = 0; rays from points in front of it
// (z = 1) towards random points of the grid, most of them through a torus.
Scene& TheScene()
{
    static Scene s = []
    {
        Scene scene;
        scene.set = std::make_unique<MeshSet>(nullptr, false);
        const long total = EnvInt("VE_PICK_TRIANGLES", 10000000);
        // u x v quads of two triangles per torus.
        const int v = std::max(8, int(std::sqrt(double(total) / kMeshes / 2.0 / 1.25)));
        const int u = std::max(8, int(double(total) / kMeshes / 2.0 / v));
        for (int i = 0; i < kMeshes; ++i)
        {
            const glm::vec3 shift(0.25f * float(i % 10), 0.25f * float(i / 10), 0.0f);
            scene.meshes.push_back(VeTest::Torus(0.08f, 0.03f, u, v));
            scene.shifts.push_back(shift);
            auto mesh =
                VeTest::MakeSurfaceMesh("torus" + std::to_string(i), scene.meshes.back(), shift);
            // A set without a project gives its meshes no opacity of their own.
            mesh->SetOpacity(1.0f);
            mesh->SetVisible(true);
            scene.set->AddMesh(mesh);
            scene.triangles += scene.meshes.back().TriangleCount();
        }
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(-0.1f, 2.35f);
        for (int r = 0; r < EnvInt("VE_PICK_RAYS", 200); ++r)
        {
            const glm::vec3 from(across(random), across(random), 1.0f);
            const glm::vec3 to(across(random), across(random), 0.0f);
            scene.rays.push_back({from, glm::normalize(to - from)});
        }
        return scene;
    }();
    return s;
}

void OurPick(benchmark::State& state)
{
    Scene& s = TheScene();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [origin, direction] : s.rays)
            hits += s.set->FindNearestMesh(origin, direction).second ? 1 : 0;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s.ourUsPerRay = seconds * 1e6 / double(s.rays.size());
        benchmark::DoNotOptimize(hits);
    }
    s.ourHits = hits;
    state.counters["us_per_ray"] = s.ourUsPerRay;
    state.counters["hits"] = hits;
    state.counters["triangles"] = double(s.triangles);
}

void VtkPickPeer(benchmark::State& state)
{
    Scene& s = TheScene();
    if (EnvOr("VE_PICK_PEER", "1") == "0")
    {
        state.SkipWithError("peer left out");
        return;
    }
    const fs::path file =
        fs::temp_directory_path() / ("meshpick-" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const int32_t header[2] = {int32_t(s.meshes.size()), int32_t(s.rays.size())};
        out.write(reinterpret_cast<const char*>(header), 8);
        for (size_t m = 0; m < s.meshes.size(); ++m)
        {
            const VeTest::TriangleMesh& mesh = s.meshes[m];
            const int32_t sizes[2] = {int32_t(mesh.positions.size() / 3),
                                      int32_t(mesh.indices.size())};
            out.write(reinterpret_cast<const char*>(sizes), 8);
            std::vector<float> moved = mesh.positions;
            for (size_t i = 0; i < moved.size(); ++i)
                moved[i] += s.shifts[m][int(i % 3)];
            out.write(reinterpret_cast<const char*>(moved.data()),
                      std::streamsize(moved.size() * 4));
            out.write(reinterpret_cast<const char*>(mesh.indices.data()),
                      std::streamsize(mesh.indices.size() * 4));
        }
        for (const auto& [origin, direction] : s.rays)
        {
            out.write(reinterpret_cast<const char*>(&origin[0]), 12);
            out.write(reinterpret_cast<const char*>(&direction[0]), 12);
        }
    }
    std::map<std::string, double> peer;
    for (auto _ : state)
    {
        bool ok = false;
        peer = RunPeer("/usr/bin/python3 '" +
                           (fs::path(VE_PROJECT_DIR) / "bench" / "peer_vtk_obbtree.py").string() +
                           "' '" + file.string() + "'",
                       ok);
        if (!ok || !peer.count("vtk_us_per_ray"))
        {
            state.SkipWithError("the VTK peer did not run");
            break;
        }
        state.SetIterationTime(peer["vtk_us_per_ray"] / 1e6);
    }
    fs::remove(file);
    if (!peer.count("vtk_us_per_ray"))
        return;
    state.counters["us_per_ray"] = peer["vtk_us_per_ray"];
    state.counters["tree_build_s"] = peer["vtk_build_s"];
    state.counters["hits"] = peer["vtk_hits"];
    if (s.ourUsPerRay > 0.0)
    {
        state.counters["ours_over_vtk"] = s.ourUsPerRay / peer["vtk_us_per_ray"];
        std::printf("picking: ours %.1f us per ray, VTK %.1f us per ray, ratio ours/VTK %.3g "
                    "(hits %d and %.0f)\n",
                    s.ourUsPerRay, peer["vtk_us_per_ray"], s.ourUsPerRay / peer["vtk_us_per_ray"],
                    s.ourHits, peer["vtk_hits"]);
    }
}
} // namespace

BENCHMARK(OurPick)->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(VtkPickPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
