// The geometry renderer at 1280 x 720 on the software GL: 100,000 glow lines added,
// emitted, drawn and cleared every frame (transient geometry), and 100,000 skeleton tubes
// drawn every frame (persistent geometry), beside VTK drawing the same tubes as polylines
// through its tube filter (bench/peer_vtk_tubes.py) in the same run. Prints ms and CPU ms
// (the whole process, the GL driver's threads included) per frame of both and the ratio.
//
// The tubes are 1,000 random walks of 101 points each inside the unit cube, radius 2 to
// 6 mm, seen from 2.2 units away with a 60-degree view, twelve sides a tube in both.
//
// Settings (environment):
//   VE_GEOMETRY_FRAMES  frames timed per figure (default 20)
//   VE_GEOMETRY_PEER    0 leaves the peer out
// The machine may be shared: compare only figures of the same run.
#include "BenchCamera.h"
#include "BenchGLContext.h"
#include "PeerResults.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPolylines = 1000, kPoints = 101; // 100,000 segments

struct Scene
{
    bool ok = false;
    Qe::FBO target;
    Qe::Camera camera;
    std::vector<glm::vec4> points; // x, y, z, radius; kPolylines runs of kPoints
    double ourLineMs = 0, ourLineCpuMs = 0, ourTubeMs = 0, ourTubeCpuMs = 0;
};

// The scene holds GL objects that neither copy nor move: it is filled where it lives.
void FillScene(Scene& s)
{
    if (!MakeContext())
        return;
    Qe::FileSystem::AddResourcesSearchPath(fs::path(VE_PROJECT_DIR) / "data");
    ShaderCache::Instance().SetPath("shaders/");
    s.ok = s.target.Init(kWidth, kHeight, true, false, true, true) == 0;
    PlaceCamera(s.camera, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, -2.2f, 0.0f),
                glm::vec3(0.0f), 60.0f, float(kWidth) / float(kHeight), 0.05f, 100.0f);
    std::mt19937 random(37);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f), step(-0.02f, 0.02f),
        radius(0.002f, 0.006f);
    for (int p = 0; p < kPolylines; ++p)
    {
        glm::vec3 at(unit(random), unit(random), unit(random));
        for (int k = 0; k < kPoints; ++k)
        {
            s.points.emplace_back(at, radius(random));
            at = glm::clamp(at + glm::vec3(step(random), step(random), step(random)), -0.5f, 0.5f);
        }
    }
}

Scene& TheScene()
{
    static Scene scene;
    static const bool filled = (FillScene(scene), true);
    (void)filled;
    return scene;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BeginFrame(Scene& s)
{
    auto& gl = OpenGL::Get();
    s.target.Bind();
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void AddPolylines(const Scene& s, GeometryRenderer& r, bool tubes)
{
    for (int p = 0; p < kPolylines; ++p)
    {
        for (int k = 0; k < kPoints; ++k)
        {
            const glm::vec4& v = s.points[size_t(p * kPoints + k)];
            r.AddVertex(glm::vec3(v), tubes ? v.w : 0.001f, glm::ivec3(230, 140, 60));
        }
        if (tubes)
            r.EmitSWCCylinders();
        else
            r.EmitLines();
    }
}

int Frames()
{
    return std::max(1, std::atoi(EnvOr("VE_GEOMETRY_FRAMES", "20").c_str()));
}

// Per frame: the lines added and emitted, drawn, finished, cleared.
void Lines100k(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    GeometryRenderer renderer;
    renderer.LoadShaders();
    for (auto _ : state)
    {
        const double cpu = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < Frames(); ++f)
        {
            BeginFrame(s);
            AddPolylines(s, renderer, false);
            renderer.DrawStandalone(s.camera);
            OpenGL::Get().Finish();
            renderer.Clear(false);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s.ourLineMs = 1e3 * wall / Frames();
        s.ourLineCpuMs = 1e3 * (ProcessCpuSeconds() - cpu) / Frames();
        state.SetIterationTime(wall / Frames());
    }
    state.counters["lines"] = double(kPolylines * (kPoints - 1));
    state.counters["ms_per_frame"] = s.ourLineMs;
    state.counters["cpu_ms_per_frame"] = s.ourLineCpuMs;
}

// Per frame: the persistent tubes drawn and finished.
void Tubes100k(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    GeometryRenderer renderer(10);
    renderer.LoadShaders();
    AddPolylines(s, renderer, true);
    renderer.MarkPersistentSWCGeometry();
    for (auto _ : state)
    {
        BeginFrame(s);
        renderer.DrawStandalone(s.camera); // the programs built, the first frame apart
        OpenGL::Get().Finish();
        const double cpu = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < Frames(); ++f)
        {
            BeginFrame(s);
            renderer.DrawStandalone(s.camera);
            OpenGL::Get().Finish();
            renderer.Clear(true);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s.ourTubeMs = 1e3 * wall / Frames();
        s.ourTubeCpuMs = 1e3 * (ProcessCpuSeconds() - cpu) / Frames();
        state.SetIterationTime(wall / Frames());
    }
    state.counters["tubes"] = double(renderer.GetSWCCylinderIndices().size() / 2);
    state.counters["ms_per_frame"] = s.ourTubeMs;
    state.counters["cpu_ms_per_frame"] = s.ourTubeCpuMs;
}

// The same tubes through VTK, from a file of the polylines.
void VtkTubesPeer(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok || EnvOr("VE_GEOMETRY_PEER", "1") == "0")
    {
        state.SkipWithError("peer left out");
        return;
    }
    const fs::path file = fs::temp_directory_path() / "veltrin-geometry-bench-tubes.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const int32_t header[2] = {kPolylines, kPoints};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(s.points.data()),
                  std::streamsize(s.points.size() * sizeof(glm::vec4)));
    }
    std::map<std::string, double> peer;
    for (auto _ : state)
    {
        bool ok = false;
        peer =
            RunPeer("/usr/bin/python3 '" +
                        (fs::path(VE_PROJECT_DIR) / "bench" / "peer_vtk_tubes.py").string() +
                        "' --tubes '" + file.string() + "' --frames " + std::to_string(Frames()) +
                        " --size 1280x720 --sides 12 --eye 0,-2.2,0 --target 0,0,0 --up 0,0,1",
                    ok);
        if (!ok || !peer.count("vtk_ms_per_frame"))
        {
            state.SkipWithError("the VTK peer did not run");
            break;
        }
        state.SetIterationTime(peer["vtk_ms_per_frame"] / 1e3);
    }
    std::filesystem::remove(file);
    if (!peer.count("vtk_ms_per_frame"))
        return;
    state.counters["ms_per_frame"] = peer["vtk_ms_per_frame"];
    state.counters["cpu_ms_per_frame"] = peer["vtk_cpu_ms_per_frame"];
    state.counters["first_frame_ms"] = peer["vtk_first_frame"];
    std::printf("lines_100k_ms_per_frame: %.2f ms\n", s.ourLineMs);
    std::printf("lines_100k_cpu_ms_per_frame: %.2f ms\n", s.ourLineCpuMs);
    std::printf("tubes_100k_ms_per_frame: %.2f ms\n", s.ourTubeMs);
    std::printf("tubes_100k_cpu_ms_per_frame: %.2f ms\n", s.ourTubeCpuMs);
    std::printf("vtk_tubes_100k_ms_per_frame: %.2f ms\n", peer["vtk_ms_per_frame"]);
    std::printf("vtk_tubes_100k_cpu_ms_per_frame: %.2f ms\n", peer["vtk_cpu_ms_per_frame"]);
    if (s.ourTubeMs > 0.0)
        std::printf("tubes_ratio_to_vtk: %.2f ratio (above 1: ours is slower)\n",
                    s.ourTubeMs / peer["vtk_ms_per_frame"]);
}
} // namespace

BENCHMARK(Lines100k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Tubes100k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VtkTubesPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
