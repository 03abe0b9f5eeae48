// The mesh corrector's geometry on a closed sphere of about a million triangles: the split
// by a plane through it (both halves) beside VTK's vtkClipPolyData of the same mesh and
// plane, and the merge of the mesh with a copy of itself beside vtkAppendPolyData
// (bench/peer_vtk_clip.py, in the same run). Prints ms of both and the ratios.
//
// Settings (environment):
//   VE_MESHEDIT_PEER  0 leaves the peer out
// The machine may be shared: compare only figures of the same run.
#include "PeerResults.h"

#include "toolchain/tools/meshcorrectortool/MeshEditGeometry.h"

#include <benchmark/benchmark.h>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace
{
constexpr int kRings = 708, kSectors = 708; // 2 x 708 x 707 = 1,001,112 triangles
const MeshCutPlane kPlane{glm::vec3(0.1f, -0.05f, 0.2f), glm::vec3(0.3f, 0.4f, 0.866f)};

MeshArrays Sphere()
{
    MeshArrays mesh;
    auto add = [&mesh](const glm::vec3& p)
    {
    // GCC 12 sees the old elements of an empty vector moved from its null buffer on a path
    // that never runs (a false positive of the optimised build's inlined memmove).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wnonnull"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        mesh.words.insert(mesh.words.end(),
                          {std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y),
                           std::bit_cast<uint32_t>(p.z), 0u});
#pragma GCC diagnostic pop
    };
    add(glm::vec3(0, 0, 1));
    for (int r = 1; r < kRings; ++r)
        for (int s = 0; s < kSectors; ++s)
        {
            const float theta = 3.14159265f * float(r) / float(kRings);
            const float phi = 6.28318531f * float(s) / float(kSectors);
            add(glm::vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                          std::cos(theta)));
        }
    add(glm::vec3(0, 0, -1));
    const uint32_t south = uint32_t(mesh.VertexCount() - 1);
    auto at = [](int r, int s) { return uint32_t(1 + (r - 1) * kSectors + (s % kSectors)); };
    for (int s = 0; s < kSectors; ++s)
    {
        mesh.indices.insert(mesh.indices.end(), {0u, at(1, s), at(1, s + 1)});
        mesh.indices.insert(mesh.indices.end(), {south, at(kRings - 1, s + 1), at(kRings - 1, s)});
        for (int r = 1; r + 1 < kRings; ++r)
        {
            mesh.indices.insert(mesh.indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            mesh.indices.insert(mesh.indices.end(), {at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    }
    mesh.shortIndices = false;
    mesh.boxMin = glm::vec3(-1.0f);
    mesh.boxMax = glm::vec3(1.0f);
    return mesh;
}

const MeshArrays& TheSphere()
{
    static const MeshArrays mesh = Sphere();
    return mesh;
}

double g_splitMs = 0.0, g_mergeMs = 0.0;

void BM_Split(benchmark::State& state)
{
    const MeshArrays& mesh = TheSphere();
    double best = 1e30;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        MeshHalves halves;
        const Ve::Status split = SplitMeshByPlane(kPlane, mesh, halves);
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
        if (!split)
            state.SkipWithError(split.Reason().c_str());
        benchmark::DoNotOptimize(halves);
    }
    state.counters["triangles"] = double(mesh.indices.size() / 3);
    g_splitMs = best;
}
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Merge(benchmark::State& state)
{
    const MeshArrays& mesh = TheSphere();
    double best = 1e30;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        MeshArrays merged;
        const Ve::Status joined = MergeMeshes(merged, mesh, mesh);
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
        if (!joined)
            state.SkipWithError(joined.Reason().c_str());
        benchmark::DoNotOptimize(merged);
    }
    g_mergeMs = best;
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerVTK(benchmark::State& state)
{
    if (EnvOr("VE_MESHEDIT_PEER", "1") == "0")
    {
        state.SkipWithError("peer left out (VE_MESHEDIT_PEER=0)");
        return;
    }
    const MeshArrays& mesh = TheSphere();
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("meshedit_bench_" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary);
        const int64_t counts[2] = {mesh.VertexCount(), int64_t(mesh.indices.size() / 3)};
        out.write(reinterpret_cast<const char*>(counts), sizeof counts);
        for (int v = 0; v < mesh.VertexCount(); ++v)
        {
            const glm::vec3 p = mesh.Position(v);
            out.write(reinterpret_cast<const char*>(&p), sizeof p);
        }
        for (uint32_t index : mesh.indices)
        {
            const int32_t i = int32_t(index);
            out.write(reinterpret_cast<const char*>(&i), sizeof i);
        }
    }
    char command[1024];
    std::snprintf(
        command, sizeof command,
        "/usr/bin/python3 '%s/bench/peer_vtk_clip.py' '%s' --point %g %g %g --normal %g %g %g",
        VE_PROJECT_DIR, file.c_str(), double(kPlane.point.x), double(kPlane.point.y),
        double(kPlane.point.z), double(kPlane.normal.x), double(kPlane.normal.y),
        double(kPlane.normal.z));
    for (auto _ : state)
    {
        bool ok = false;
        const std::map<std::string, double> peer = RunPeer(command, ok);
        if (!ok || !peer.count("clip_ms"))
        {
            state.SkipWithError("the VTK peer did not run");
            break;
        }
        state.counters["vtk_clip_ms"] = peer.at("clip_ms");
        state.counters["vtk_append_ms"] = peer.at("append_ms");
        std::printf("split: ours %.1f ms, VTK clip %.1f ms, ratio (VTK / ours) %.2f\n", g_splitMs,
                    peer.at("clip_ms"), peer.at("clip_ms") / g_splitMs);
        std::printf("merge: ours %.1f ms, VTK append %.1f ms, ratio (VTK / ours) %.2f\n", g_mergeMs,
                    peer.at("append_ms"), peer.at("append_ms") / g_mergeMs);
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_PeerVTK)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
