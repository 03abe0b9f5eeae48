// Surface meshes of a project: opening a store of 100 meshes and 10 million triangles (the
// frames while the manager's pool decompresses and the window thread uploads, the whole
// load beside plain LZ4 decompression of the same records on as many threads as cores, with
// the whole process on one core and on all cores: "one_core_" figures and the unprefixed
// ones), drawing the 10
// million triangles at 1280 x 720 on the software renderer beside VTK's renderer of the
// same triangles, and saving one mesh of a million triangles (LZ4 high compression).
//
// VE_MESH_COUNT (100) and VE_MESH_TRIANGLES (100000 per mesh) size the project,
// VE_MESH_FRAMES (10) the drawn frames, VE_MESH_PEER=0 leaves VTK out.
#include "BenchCamera.h"
#include "BenchGLContext.h"
#include "CoreAffinity.h"
#include "PeerResults.h"

#include "configsettings/ConfigFiles.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshCatalog.h"
#include "foundation/meshset/MeshSession.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/meshset/MeshSetHost.h"
#include "foundation/surfacemesh/MeshRecord.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "support/ClosedMeshes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <lz4.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 1280, kHeight = 720;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int EnvInt(const char* name, int fallback)
{
    return std::max(1, std::atoi(EnvOr(name, std::to_string(fallback)).c_str()));
}

// A torus of about `triangles` triangles as a mesh with packed normals, at `at`.
std::shared_ptr<SurfaceMesh> MakeTorus(const std::string& name, int triangles, const glm::vec3& at,
                                       float scale)
{
    const int v = std::max(8, int(std::sqrt(triangles / 4.0)));
    const int u = std::max(8, triangles / (2 * v));
    const VeTest::TriangleMesh torus = VeTest::Torus(1.0f * scale, 0.3f * scale, u, v);
    const size_t count = torus.positions.size() / 3;
    std::vector<float> words(count * 4);
    for (size_t i = 0; i < count; ++i)
    {
        const glm::vec3 p = torus.Vertex(int32_t(i));
        // The torus's normal: from the ring's centre line outwards.
        const glm::vec3 ring = glm::normalize(glm::vec3(p.x, p.y, 0.0f)) * scale;
        const glm::vec3 n = glm::normalize(p - ring);
        const uint32_t packed = uint32_t(uint8_t(int8_t(n.x * 127))) |
                                uint32_t(uint8_t(int8_t(n.y * 127))) << 8 |
                                uint32_t(uint8_t(int8_t(n.z * 127))) << 16;
        const glm::vec3 q = p + at;
        std::memcpy(&words[4 * i], &q[0], 12);
        std::memcpy(&words[4 * i + 3], &packed, 4);
    }
    auto mesh = std::make_shared<SurfaceMesh>(name);
    mesh->SetVertices(words, 4);
    if (count <= 0xFFFF)
        mesh->SetIndices(std::vector<uint16_t>(torus.indices.begin(), torus.indices.end()));
    else
        mesh->SetIndices(std::vector<uint32_t>(torus.indices.begin(), torus.indices.end()));
    mesh->SetBoundingBox(at - glm::vec3(1.3f * scale), at + glm::vec3(1.3f * scale));
    return mesh;
}

class BenchHost : public MeshSetHost
{
public:
    MeshCatalog* GetMeshCatalog() const override { return manager; }
    MeshCatalog* GetCurrentMeshCatalog() const override { return manager; }
    bool HasCurrentProject() const override { return true; }
    glm::mat4 GetRoomPlacement() const override { return glm::mat4(1.0f); }
    float GetRoomScale() const override { return 1.0f; }
    bool GetRegionOfInterest(glm::vec3&, glm::vec3&) const override { return false; }
    MeshSession* GetSession() const override { return nullptr; }
    MeshManager* manager = nullptr;
};

struct Scene
{
    bool ok = false;
    fs::path folder;
    ProjectIO::DBAccessor db;
    Qe::FBO target;
    Qe::Camera camera;
    int meshes = 0;
    uint64_t triangles = 0;
    // Plain LZ4 by setting of EqualThreadSettings (one core, all cores), and the bytes it
    // gave against the records' raw sizes.
    double plainLz4Ms[2] = {0.0, 0.0};
    bool plainBytesRight = false;
    std::unique_ptr<MeshManager> manager;
    std::shared_ptr<BenchHost> host;
    std::shared_ptr<MeshSet> set;
    double ourDrawMs = 0.0;

    // A run filtered to some benchmarks skips CleanUp; the store is a hundred megabytes.
    ~Scene()
    {
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }
};

// The store's meshes on a grid in front of the camera.
void FillScene(Scene& s)
{
    if (!MakeContext())
        return;
    s.folder = fs::temp_directory_path() / ("veltrin-mesh-bench-" + std::to_string(::getpid()));
    fs::create_directories(s.folder / "settings");
    ConfigFiles::SetSettingsFolder(s.folder / "settings");
    ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
    Qe::FileSystem::AddResourcesSearchPath(fs::path(VE_PROJECT_DIR) / "data");
    ShaderCache::Instance().SetPath("shaders/");
    s.ok = s.target.Init(kWidth, kHeight, true, false, true, true) == 0;
    PlaceCamera(s.camera, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 3.0f), glm::vec3(0.0f),
                60.0f, float(kWidth) / float(kHeight), 0.05f, 100.0f);
    s.db = ProjectIO::DBAccessor::Open(s.folder / "store", true);
    s.meshes = EnvInt("VE_MESH_COUNT", 100);
    const int perMesh = EnvInt("VE_MESH_TRIANGLES", 100000);
    const int side = int(std::ceil(std::sqrt(double(s.meshes))));
    for (int m = 0; m < s.meshes; ++m)
    {
        const glm::vec3 at(-1.6f + 3.2f * (float(m % side) + 0.5f) / float(side),
                           -1.0f + 2.0f * (float(m / side) + 0.5f) / float(side), 0.0f);
        auto mesh = MakeTorus("mesh" + std::to_string(m), perMesh, at, 1.2f / float(side));
        s.triangles += uint64_t(mesh->GetIndexCount() / 3);
        // A scene that could not be saved would time the opening of fewer meshes.
        if (Ve::Status saved =
                mesh->SaveWithColor(s.db, glm::vec3(200.0f, 180.0f, 160.0f), glm::mat4(1.0f));
            !saved)
        {
            std::fprintf(stderr, "mesh %d could not be saved: %s\n", m, saved.Reason().c_str());
            std::exit(1);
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

// Every record read and its two blobs decompressed, the records shared among one thread
// per core the process has: one thread pinned to one core, then one per core on all cores
// (as many as our pool's workers have cores for). The bytes each gives are checked against
// the records' raw sizes.
void PlainLz4(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<std::string> records;
    const std::string prefix = s.db.GetExperiment() + "::" + MeshStoreKeys::Record;
    for (ProjectIO::DBIterator it = s.db.Seek(prefix); it.Valid(); it.Next())
        records.push_back(it.GetValue());
    const std::vector<CoreSetting> settings = EqualThreadSettings();
    for (auto _ : state)
    {
        for (size_t k = 0; k < settings.size(); ++k)
        {
            const OnCores on(settings[k].cores);
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            const unsigned threads = CurrentCoreCount();
            std::vector<int64_t> wrong(threads, 0);
            const auto start = Clock::now();
            std::vector<std::thread> pool;
            for (unsigned t = 0; t < threads; ++t)
                pool.emplace_back(
                    [&, t]
                    {
                        std::vector<char> out;
                        for (size_t i = t; i < records.size(); i += threads)
                        {
                            const std::string& bytes = records[i];
                            const auto r = MeshRecord::Decode(
                                reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                            const MeshRecord& record = r.Value();
                            out.resize(
                                size_t(std::max(record.rawVertexBytes, record.rawIndexBytes)));
                            const int vertices = LZ4_decompress_safe(
                                record.vertexBlob.data(), out.data(), int(record.vertexBlob.size()),
                                record.rawVertexBytes);
                            const int indices = LZ4_decompress_safe(
                                record.indexBlob.data(), out.data(), int(record.indexBlob.size()),
                                record.rawIndexBytes);
                            wrong[t] += vertices != record.rawVertexBytes ||
                                        indices != record.rawIndexBytes;
                            benchmark::DoNotOptimize(out.data());
                        }
                    });
            for (std::thread& thread : pool)
                thread.join();
            s.plainLz4Ms[k] = Ms(Clock::now() - start);
            s.plainBytesRight =
                std::all_of(wrong.begin(), wrong.end(), [](int64_t n) { return n == 0; });
            state.counters[settings[k].name + "_ms"] = s.plainLz4Ms[k];
            state.counters[settings[k].name + "_threads"] = double(threads);
        }
        state.SetIterationTime(s.plainLz4Ms[0] / 1e3);
    }
    if (!s.plainBytesRight)
        state.SkipWithError("a record did not decompress to its raw size");
    state.counters["records"] = double(records.size());
    state.counters["triangles"] = double(s.triangles);
}

// The opening: the small records on this thread, then frames (the manager's update, which
// uploads what the pool finished, and the set's) until every mesh is in the set.
void OpenProject(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    // Once with the whole process (the pool, the window thread) on one core, once on all
    // cores, beside plain LZ4 on the same cores; the set must hold every mesh and
    // triangle of the store.
    const std::vector<CoreSetting> settings = EqualThreadSettings();
    bool same = true;
    for (auto _ : state)
    {
        for (size_t k = 0; k < settings.size(); ++k)
        {
            const OnCores on(settings[k].cores);
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            const std::string p = k + 1 == settings.size() ? "" : settings[k].name + "_";
            double worstFrame = 0.0, frames = 0.0, loadMs = 0.0, openMs = 0.0, collidersMs = 0.0;
            s.set.reset();
            s.manager = std::make_unique<MeshManager>();
            s.host = std::make_shared<BenchHost>();
            s.host->manager = s.manager.get();
            // The programs are made (and cached) with the set, before the project opens.
            s.set = std::make_shared<MeshSet>(s.host, false);
            const auto start = Clock::now();
            s.manager->LoadTagsFromDB(s.db);
            s.manager->LoadMeshListFromDB(s.set);
            s.manager->LoadMeshesFromDB(s.set);
            openMs = Ms(Clock::now() - start);
            while (s.set->GetMeshList().size() < size_t(s.meshes))
            {
                const auto frame = Clock::now();
                s.manager->Update();
                s.set->Update(nullptr, s.camera.GetPosition(), 0.016f);
                worstFrame = std::max(worstFrame, Ms(Clock::now() - frame));
                frames += 1.0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            loadMs = Ms(Clock::now() - start);
            // The colliders' trees follow in the background: done before the drawing is
            // timed.
            s.manager->WaitForPool();
            collidersMs = Ms(Clock::now() - start);
            uint64_t triangles = 0;
            for (const std::shared_ptr<SurfaceMesh>& mesh : s.set->GetMeshList())
                triangles += uint64_t(mesh->GetIndexCount() / 3);
            same = same && triangles == s.triangles && s.plainBytesRight;
            state.counters[p + "load_ms"] = loadMs;
            state.counters[p + "open_ms"] = openMs;
            state.counters[p + "worst_frame_ms"] = worstFrame;
            state.counters[p + "frames"] = frames;
            const char* c = p.c_str();
            std::printf("%smesh_open_records_ms: %.1f ms (window thread, before the first frame)\n",
                        c, openMs);
            std::printf("%smesh_load_ms: %.1f ms\n", c, loadMs);
            std::printf("%smesh_load_worst_frame_ms: %.2f ms (over %.0f frames)\n", c, worstFrame,
                        frames);
            std::printf(
                "%smesh_colliders_ready_ms: %.1f ms (the pickable trees, after the meshes show)\n",
                c, collidersMs);
            if (s.plainLz4Ms[k] > 0.0)
            {
                std::printf("%splain_lz4_decompression_ms: %.1f ms (%u threads)\n", c,
                            s.plainLz4Ms[k], CurrentCoreCount());
                std::printf("%smesh_load_ratio_to_plain_lz4: %.2f ratio (at most 2 asked)\n", c,
                            loadMs / s.plainLz4Ms[k]);
                state.counters[p + "load/plain_lz4"] = loadMs / s.plainLz4Ms[k];
            }
            state.SetIterationTime(loadMs / 1e3);
        }
    }
    std::printf("mesh_load_same_answer: %d\n", same ? 1 : 0);
    state.counters["same_answer"] = same ? 1.0 : 0.0;
    if (!same)
        state.SkipWithError("the set does not hold the store's triangles");
}

// The loaded meshes drawn by the mesh program, whole frames finished.
void DrawMeshes(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok || !s.set)
    {
        state.SkipWithError("nothing loaded");
        return;
    }
    auto& gl = OpenGL::Get();
    const int frames = EnvInt("VE_MESH_FRAMES", 10);
    double fastest = 0.0, slowest = 0.0;
    for (auto _ : state)
    {
        // The first frame compiles the driver's pipeline: timed apart, as VTK's first is.
        Clock::time_point start, frameStart;
        fastest = 1e30;
        slowest = 0.0;
        for (int f = -1; f < frames; ++f)
        {
            if (f >= 1)
            {
                const double ms = Ms(Clock::now() - frameStart);
                fastest = std::min(fastest, ms);
                slowest = std::max(slowest, ms);
            }
            frameStart = Clock::now();
            if (f == 0)
                start = frameStart;
            s.target.Bind();
            gl.Viewport(0, 0, kWidth, kHeight);
            gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            gl.DepthMask(GL_TRUE);
            gl.Enable(GL_DEPTH_TEST);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            s.set->Update(nullptr, s.camera.GetPosition(), 0.016f);
            s.set->Render(&s.camera);
            gl.Finish();
        }
        const double last = Ms(Clock::now() - frameStart);
        fastest = std::min(fastest, last);
        slowest = std::max(slowest, last);
        s.ourDrawMs = Ms(Clock::now() - start) / frames;
        state.SetIterationTime(s.ourDrawMs / 1e3);
    }
    state.counters["ms_per_frame"] = s.ourDrawMs;
    state.counters["triangles"] = double(s.triangles);
    // The spread between frames of the same work: the driver's memory and the machine's load.
    std::printf("mesh_draw_frame_ms_range: %.1f to %.1f ms\n", fastest, slowest);
}

// The same triangles through VTK.
void VtkDrawPeer(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok || !s.set || EnvOr("VE_MESH_PEER", "1") == "0")
    {
        state.SkipWithError("peer left out");
        return;
    }
    const fs::path file = s.folder / "meshes.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const auto meshes = s.set->GetMeshList();
        const int32_t count = int32_t(meshes.size());
        out.write(reinterpret_cast<const char*>(&count), 4);
        for (const auto& mesh : meshes)
        {
            mesh->PullFromVideoMemory(true);
            const int32_t header[2] = {mesh->GetVertexCount(), mesh->GetIndexCount()};
            out.write(reinterpret_cast<const char*>(header), 8);
            for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
            {
                const glm::vec3 p = mesh->GetPosition(v);
                out.write(reinterpret_cast<const char*>(&p[0]), 12);
            }
            std::vector<int32_t> indices(size_t(mesh->GetIndexCount()));
            for (int32_t i = 0; i < mesh->GetIndexCount(); ++i)
                indices[size_t(i)] = int32_t(mesh->GetIndex(i));
            out.write(reinterpret_cast<const char*>(indices.data()),
                      std::streamsize(indices.size() * 4));
            mesh->FreeCpuCopy();
        }
    }
    std::map<std::string, double> peer;
    for (auto _ : state)
    {
        bool ok = false;
        peer = RunPeer("/usr/bin/python3 '" +
                           (fs::path(VE_PROJECT_DIR) / "bench" / "peer_vtk_meshes.py").string() +
                           "' '" + file.string() + "' --frames " +
                           std::to_string(EnvInt("VE_MESH_FRAMES", 10)) +
                           " --size 1280x720 --eye 0,0,3",
                       ok);
        if (!ok || !peer.count("vtk_ms_per_frame"))
        {
            state.SkipWithError("the VTK peer did not run");
            break;
        }
        state.SetIterationTime(peer["vtk_ms_per_frame"] / 1e3);
    }
    fs::remove(file);
    if (!peer.count("vtk_ms_per_frame"))
        return;
    state.counters["ms_per_frame"] = peer["vtk_ms_per_frame"];
    std::printf("mesh_draw_ms_per_frame: %.1f ms (%llu triangles, 1280 x 720)\n", s.ourDrawMs,
                static_cast<unsigned long long>(s.triangles));
    std::printf("vtk_draw_ms_per_frame: %.1f ms (%d triangles)\n", peer["vtk_ms_per_frame"],
                int(peer["vtk_triangles"]));
    std::printf("vtk_first_frame_ms: %.1f ms\n", peer["vtk_first_frame"]);
    if (s.ourDrawMs > 0.0)
        std::printf("mesh_draw_ratio_to_vtk: %.2f ratio (above 1: ours is slower)\n",
                    s.ourDrawMs / peer["vtk_ms_per_frame"]);
}

// One mesh of a million triangles written with its records (LZ4 high compression, level 9).
void SaveMillionTriangles(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    auto mesh = MakeTorus("million", 1000000, glm::vec3(0.0f), 1.0f);
    const size_t bytes = size_t(mesh->GetVertexCount()) * 16 + size_t(mesh->GetIndexCount()) * 4;
    double ms = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const Ve::Status saved = mesh->SaveWithColor(s.db, glm::vec3(1.0f), glm::mat4(1.0f));
        ms = Ms(Clock::now() - start);
        if (!saved)
        {
            state.SkipWithError(saved.Reason().c_str());
            return;
        }
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["triangles"] = double(mesh->GetIndexCount() / 3);
    state.counters["MB_per_s"] = double(bytes) / 1e6 / (ms / 1e3);
    std::printf("mesh_save_1M_triangles_ms: %.0f ms (%.1f MB of words and indices)\n", ms,
                double(bytes) / 1e6);
}

void CleanUp(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
    {
        s.set.reset();
        s.manager.reset();
        s.db.Close();
        std::error_code ignored;
        fs::remove_all(s.folder, ignored);
    }
}
} // namespace

BENCHMARK(PlainLz4)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenProject)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DrawMeshes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VtkDrawPeer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SaveMillionTriangles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CleanUp)->Iterations(1);
