// The ray caster, in one run beside a peer:
// - classifying 1,000,000 voxel centres (100 cubed) against the closed mesh of a layer cast
//   with 256 x 256 rays (entry and exit surfaces, side walls), beside VTK's
//   vtkSelectEnclosedPoints on the same points and mesh; prints both times, the ratio
//   ours / VTK and how many points the two place differently;
// - one whole cast of a 256-cubed 8-bit sample on the software GL: the intensity pass of
//   the octree driver over the 64 full-resolution leaves, the detection of the layer, the
//   median filter, the surfaces, the thickness and the voxels of the frame's box.
//
// Settings (environment):
//   VE_RAYCASTER_DIR  where the files and the project go (default /tmp/veltrin-raycaster)
//   VE_PEERS          folder of peer_vtk_enclosed.py (default: this source folder)
// The machine may be shared: compare only figures of the same run.
#include "BenchFolders.h"
#include "BenchGLContext.h"
#include "PeerResults.h"
#include "RayCasterBenchServices.h"

#include "OctreeDriverTestAccess.h"
#include "configsettings/ConfigManager.h"
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterServices.h"
#include "foundation/raycaster/detail/LayerVoxels.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/TextureManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path Folder()
{
    return SettingFolder("VE_RAYCASTER_DIR", "/tmp/veltrin-raycaster");
}

template <typename T> void WriteBlock(std::ofstream& out, const T* data, size_t count, size_t width)
{
    const int32_t n = int32_t(count);
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(count * width * sizeof(T)));
}

// A layer 60 units thick waving by +-8 over a frame of 100 x 100 x 100 units centred at
// the origin, seen by 256 x 256 rays, and the voxel centres of 100 cubed voxels of 1.
struct Layer
{
    LayerVoxels::Meshes meshes;
    std::vector<float> positions;
    std::vector<int32_t> indices;
    std::vector<glm::vec3> points;

    Layer()
    {
        const int g = 256;
        std::vector<glm::vec3> entry, exit;
        for (int j = 0; j < g; ++j)
            for (int k = 0; k < g; ++k)
            {
                const float x = ((k + 0.5f) / g * 2 - 1) * 50.0f,
                            z = ((j + 0.5f) / g * 2 - 1) * 50.0f;
                entry.emplace_back(x, 30.0f + 8.0f * std::sin(0.11f * x) * std::cos(0.07f * z), z);
                exit.emplace_back(x, -30.0f + 6.0f * std::cos(0.09f * x + 0.05f * z), z);
            }
        LayerVoxels::SampleMesh(g, entry, exit, positions, indices);
        std::vector<float> p = positions;
        std::vector<int32_t> i = indices;
        meshes.sample.Build(p, i);
        std::vector<float> box = {-50, 50,  -50, 50, 50,  -50, -50, 50,  50, 50, 50,  50,
                                  -50, -50, -50, 50, -50, -50, -50, -50, 50, 50, -50, 50};
        std::vector<int32_t> boxIndices = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 0, 1, 4, 5, 4, 1,
                                           2, 3, 6, 7, 6, 3, 0, 2, 4, 6, 4, 2, 1, 3, 5, 7, 5, 3};
        meshes.box.Build(box, boxIndices);
        meshes.normal = glm::vec3(0.0f, -1.0f, 0.0f);
        meshes.thickness = 60.0f;
        meshes.tolerance = 1e-4f;
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 100; ++y)
                for (int z = 0; z < 100; ++z)
                    points.emplace_back(x - 49.5f, y - 49.5f, z - 49.5f);
    }
};

void ClassifyMillionVoxelsBesideVtk(benchmark::State& state)
{
    const Layer layer;
    const fs::path dir = Folder();
    {
        std::ofstream mesh(dir / "mesh.bin", std::ios::binary);
        WriteBlock(mesh, layer.positions.data(), layer.positions.size() / 3, 3);
        WriteBlock(mesh, layer.indices.data(), layer.indices.size() / 3, 3);
        std::ofstream query(dir / "points.bin", std::ios::binary);
        WriteBlock(query, &layer.points[0].x, layer.points.size(), 3);
    }
    std::vector<uint8_t> places;
    double ours = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        places = LayerVoxels::LocatePoints(layer.meshes, layer.points);
        ours = Seconds(start);
        benchmark::DoNotOptimize(places.data());
    }
    const std::string peers = EnvOr("VE_PEERS", VE_BENCH_SOURCE_DIR);
    bool ok = false;
    const auto peer = RunPeer(
        "/usr/bin/python3 '" + peers + "/peer_vtk_enclosed.py' '" + (dir / "mesh.bin").string() +
            "' '" + (dir / "points.bin").string() + "' '" + (dir / "inside.bin").string() + "'",
        ok);
    size_t inside = 0, differ = 0;
    std::ifstream marks(dir / "inside.bin", std::ios::binary);
    std::vector<char> vtkInside((std::istreambuf_iterator<char>(marks)), {});
    for (size_t i = 0; i < places.size(); ++i)
    {
        const bool in = places[i] >= LayerVoxels::InLayer;
        inside += in;
        if (i < vtkInside.size())
            differ += in != (vtkInside[i] != 0);
    }
    std::printf("classify 1,000,000 voxels: ours %.3f s, %zu inside\n", ours, inside);
    state.counters["ours_s"] = ours;
    state.counters["inside"] = double(inside);
    if (!ok || !peer.count("vtk_seconds"))
    {
        std::printf("VTK peer did not run\n");
        return;
    }
    const double vtk = peer.at("vtk_seconds");
    std::printf("classify 1,000,000 voxels: VTK vtkSelectEnclosedPoints %.3f s, %zu placed "
                "differently\nratio ours / VTK: %.4f\n",
                vtk, differ, ours / vtk);
    state.counters["vtk_s"] = vtk;
    state.counters["ratio"] = ours / vtk;
    state.counters["differ"] = double(differ);
}
BENCHMARK(ClassifyMillionVoxelsBesideVtk)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kSide = 256;
constexpr int kBlock = 64;
constexpr int kHeight = 2;

uint32_t Hash(int x, int y, int z)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A porous layer between y = 80 and y = 175 of a 256-cubed volume: solid skins of 4 voxels
// and between them 30 % of its cubes of 4 voxels pores. A frame this large is classified at a
// coarser level (the voxel read is bounded), where pores of single voxels would vanish into their
// solid neighbours.
uint8_t Voxel(int x, int y, int z)
{
    if (y < 80 || y > 175)
        return 0;
    const bool skin = y < 84 || y > 171;
    if (!skin && Hash(x >> 2, y >> 2, z >> 2) % 10 < 3)
        return 0;
    return uint8_t(40 + (Hash(x, y, z) >> 8) % 200);
}

struct CastWorld
{
    fs::path folder;
    ProjectIO::Project project;
    UserCoordinateFrameTransformation placement;
    DenseVoxelRenderer dvr;
    OctreeDriver driver;
    BlockBox volume;
    std::vector<DrawBlock> leaves;
    bool ok = false;

    CastWorld()
    {
        if (!MakeContext())
            return;
        // The renderer's programs come from data/, its noise texture from what the build
        // authors.
        Qe::FileSystem::AddResourcesSearchPath(VE_PROJECT_DIR "/data");
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        folder = Folder() / "project";
        fs::remove_all(folder);
        fs::create_directories(folder);
        project = ProjectIO::CreateProject(folder, "layer", false);
        project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(kBlock), 1, kHeight);
        project.SetVoxelSize(1.0f, 1.0f, 1.0f);
        Raster whole = Raster::ConstructEmpty(Raster::R8, glm::ivec3(kSide));
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
            {
                uint8_t* row = whole.GetScanLinePtr(y, z, true);
                for (int x = 0; x < kSide; ++x)
                    row[x] = Voxel(x, y, z);
            }
        placement.SetBoundingBox(glm::vec3(-kSide / 2), glm::vec3(kSide / 2));
        placement.ResetPlacement();
        dvr.Init(10, 10);
        driver.Init(project, &placement, nullptr, &dvr, nullptr, false);
        placement.GetBoundingBox(volume.min, volume.max);
        // Blocks of every level, each parent the halving of its children; the leaves go to
        // the GPU as well, and so does the root, without which the driver holds the pass
        // back as it does while a project is still streaming.
        std::function<Raster(int, int, glm::ivec3, BlockBox)> make =
            [&](int node, int level, glm::ivec3 origin, BlockBox box)
        {
            Raster block;
            if (level == kHeight)
            {
                block = whole.Crop(origin, glm::ivec3(kBlock));
                leaves.push_back({box, node});
                OctreeDriverTestAccess::Upload(driver, node, block);
            }
            else
            {
                Raster children = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2 * kBlock));
                const int span = kBlock << (kHeight - level - 1);
                for (int c = 0; c < 8; ++c)
                {
                    const glm::ivec3 bit(c & 1, (c >> 1) & 1, (c >> 2) & 1);
                    children.Place(make(node * 8 + 1 + c, level + 1, origin + bit * span,
                                        OctreeDriver::ChildBox(box, c, 8)),
                                   bit * kBlock);
                }
                block = children.DownSample2X();
            }
            project.AddBlock(block, 0, node, MemoryReservation(), false);
            return block;
        };
        OctreeDriverTestAccess::Upload(driver, 0, make(0, 0, glm::ivec3(0), volume));
        project.Wait();
        project.FinilizeConversion();
        ok = true;
    }
};

void WholeCastOf256CubedSample(benchmark::State& state)
{
    static CastWorld world;
    if (!world.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    auto services = std::make_shared<RayCasterBenchServices>();
    services->project = world.project;
    RayCaster caster(services);
    OctreeDriverTestAccess::SetRayCaster(world.driver, &caster);
    // 200 voxels wide, through the whole depth: 160 rays per side, 1024 steps held at 512.
    const glm::mat4 frame = glm::scale(glm::mat4(1.0f), glm::vec3(100.0f, 127.0f, 100.0f));
    double pass = 0.0, analysis = 0.0;
    int cast = 0;
    for (auto _ : state)
    {
        caster.SetFrame(frame);
        caster.SetPendingFrame(false, glm::mat4(1.0f));
        world.driver.SetGetIntenVsDis(true);
        OctreeDriverTestAccess::SetDrawList(world.driver, world.leaves);
        const auto start = Clock::now();
        OctreeDriverTestAccess::Run(world.driver, world.volume);
        auto& gl = OpenGL::Get();
        gl.Finish();
        pass = Seconds(start);
        // No profile means the pass was held back or refused: no figure to print.
        if (!caster.IsProfileValid())
        {
            state.SkipWithError("the intensity pass did not deliver the rays' profiles");
            return;
        }
        cast = int(caster.GetRaysPerSide().x);
        const auto detect = Clock::now();
        caster.DetectSurfaces();
        analysis = Seconds(detect);
    }
    const RayCasterMeasurement m = caster.GetMeasurement();
    const int kept = int(std::lround(std::sqrt(double(caster.GetRayResults().size()))));
    std::printf("whole cast of a 256-cubed sample (%d rays per side cast, %d kept, %d steps): "
                "pass %.3f s, detection and analysis %.3f s, total %.3f s; thickness %.2f (95 "
                "expected), porosity %.4f (0.3 expected)\n",
                cast, kept, caster.GetSamplesPerRay(), pass, analysis, pass + analysis,
                m.averageThickness, m.porosity);
    state.counters["pass_s"] = pass;
    state.counters["analysis_s"] = analysis;
    state.counters["thickness"] = m.averageThickness;
    state.counters["porosity"] = m.porosity;
}
BENCHMARK(WholeCastOf256CubedSample)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
