// The cut-plane tool's 512 x 512 raw-data patch of a 128-voxel volume on a tilted plane
// through its centre: the octree driver renders the slice (RenderSlice), the picture is blitted
// into the patch's target and the slice renderer draws the textured quad, each iteration
// finished on the GPU; beside VTK's vtkImageReslice of the same volume onto the same plane and
// 512 x 512 samples (linear), run by python3-vtk9 in the same run. Prints the best
// milliseconds of both and the ratio ours / VTK; the machine may be shared and both run on the
// CPU (llvmpipe for ours), so compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchGLContext.h"
#include "PeerResults.h"

#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolScene.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kSide = 128;
constexpr float kTiltDegrees = 30.0f;
// The patch spans 100 voxels of the volume.
constexpr float kPatchVoxels = 100.0f;

uint8_t Value(int x, int y, int z)
{
    const glm::vec3 d = glm::vec3(x, y, z) - glm::vec3(kSide / 2);
    return uint8_t(
        std::clamp(255.0f - 3.0f * glm::length(d) + float((x + 2 * y + 3 * z) % 17), 0.0f, 255.0f));
}

const char* const kReslicePeer = R"PY(
import sys, time
import numpy as np
import vtk
from vtk.util import numpy_support
side = int(sys.argv[2])
volume = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(side, side, side)
image = vtk.vtkImageData()
image.SetDimensions(side, side, side)
image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(volume.ravel(), deep=True,
                                                           array_type=vtk.VTK_UNSIGNED_CHAR))
u = [float(v) for v in sys.argv[3:6]]
w = [float(v) for v in sys.argv[6:9]]
n = np.cross(u, w)
origin = [float(v) for v in sys.argv[9:12]]
edge = float(sys.argv[12])
axes = vtk.vtkMatrix4x4()
for r in range(3):
    axes.SetElement(r, 0, u[r]); axes.SetElement(r, 1, w[r]); axes.SetElement(r, 2, n[r])
    axes.SetElement(r, 3, origin[r])
reslice = vtk.vtkImageReslice()
reslice.SetInputData(image)
reslice.SetResliceAxes(axes)
reslice.SetOutputDimensionality(2)
reslice.SetInterpolationModeToLinear()
reslice.SetOutputSpacing(edge / 512.0, edge / 512.0, 1.0)
reslice.SetOutputOrigin(0.0, 0.0, 0.0)
reslice.SetOutputExtent(0, 511, 0, 511, 0, 0)
best = 1e9
for _ in range(30):
    reslice.Modified()
    start = time.perf_counter()
    reslice.Update()
    best = min(best, time.perf_counter() - start)
out = numpy_support.vtk_to_numpy(reslice.GetOutput().GetPointData().GetScalars())
print("vtk_reslice_s: %.9f s" % best)
print("vtk_reslice_mean: %.6f value" % float(out.mean()))
)PY";

class PatchRig
{
public:
    PatchRig()
    {
        m_folder =
            fs::temp_directory_path() / ("ve-cutplanepatch-bench-" + std::to_string(getpid()));
        fs::create_directories(m_folder / "settings");
        if (!MakeContext())
        {
            error = "no OpenGL context";
            return;
        }
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        Qe::FileSystem::AddResourcesSearchPath(fs::path(VE_PROJECT_DIR) / "data");
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        ConfigFiles::SetSettingsFolder(m_folder / "settings");
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::Init();
        ConfigManager::LoadConfig();
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        if (RenderSchemes::GetRenders().empty())
        {
            error = "no render schemes";
            return;
        }
        m_schemes = std::make_unique<RenderSchemes>();
        m_schemes->ActivateRender(0, true);
        if (!MakeVolume())
            return;
        m_dvr = std::make_unique<DenseVoxelRenderer>();
        m_dvr->Init(100, 100);
        m_dvr->SetFoveated(false);
        m_dvr->SetColorMatrix(glm::mat4(1.0f));
        m_placement.SetBoundingBox(glm::vec3(-kSide / 2), glm::vec3(kSide / 2));
        m_placement.ResetPlacement();
        m_driver = std::make_unique<OctreeDriver>();
        m_driver->Init(m_project, &m_placement, m_schemes.get(), m_dvr.get(), nullptr, false);
        m_driver->SetUseHeadClipping(false);
        m_driver->SetUseFakeHeadPosition(true);
        m_target.Init(640, 480, true, false, true, false);
        m_patch.Init(CutPlaneToolScene::kPatchPixels, CutPlaneToolScene::kPatchPixels, false, true,
                     true, false);
        m_slices.Init();
        if (!Stream())
            error = "the volume never streamed in";
    }
    ~PatchRig()
    {
        m_driver.reset();
        m_project.Close();
        ConfigFiles::SetSettingsFolder({});
        ConfigFiles::SetResourceReader({});
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // The patch frame: the tilted pose in the project's coordinates.
    glm::mat4 Pose() const
    {
        const glm::mat4 tilt =
            glm::rotate(glm::mat4(1.0f), glm::radians(kTiltDegrees), glm::vec3(1, 0, 0));
        return m_placement.GetInverseTransform() *
               glm::mat4(glm::mat3(m_placement.GetCorrectedTransform())) * tilt;
    }
    float Edge() const { return kPatchVoxels * m_placement.GetScale(); }

    // One patch as the tool makes it, finished on the GPU.
    bool Patch()
    {
        const PatchFrame frame =
            PatchFrameOf(m_placement.GetCorrectedTransform(), glm::vec3(0.0f), Pose(), Edge());
        for (const glm::vec3& corner : frame.corners)
            m_slices.AddVertex(corner, 0.0f, 0, 0, 0, 0);
        Qe::FBO* slice = m_driver->RenderSlice(glm::inverse(frame.slice), glm::mat4(1.0f), false);
        if (!slice)
            return false;
        CutPlaneToolScene::BlitPatch(*slice, m_patch);
        m_slices.SetTexture(m_patch.GetColorTexture());
        m_slices.CommitSlices();
        m_target.Bind();
        m_slices.Render(&m_camera, nullptr);
        m_slices.Reset();
        OpenGL::Get().Finish();
        return true;
    }

    // The plane in voxel index coordinates for the peer: the image's x and y directions
    // (unit), its first corner and its edge in voxels.
    void PeerPlane(glm::vec3& u, glm::vec3& w, glm::vec3& origin, float& edge) const
    {
        const glm::mat4 pose = Pose();
        const float scale = m_placement.GetScale();
        const glm::vec3 x = glm::vec3(pose * glm::vec4(1, 0, 0, 0)) * scale;
        const glm::vec3 y = glm::vec3(pose * glm::vec4(0, 0, -1, 0)) * scale;
        u = glm::normalize(x);
        w = glm::normalize(y);
        edge = kPatchVoxels;
        // Local coordinates run from -side/2 at the first voxel's outer face.
        const glm::vec3 corner = -0.5f * edge * (u + w);
        origin = corner + glm::vec3(kSide / 2) - 0.5f;
    }

    fs::path RawPath() const { return m_folder / "volume.u8"; }

    // The patch's mean red value (0-255): zero when the slice showed nothing.
    double PatchMean()
    {
        auto& gl = OpenGL::Get();
        std::vector<uint8_t> pixels(size_t(CutPlaneToolScene::kPatchPixels) *
                                    CutPlaneToolScene::kPatchPixels * 4);
        m_patch.BindForRead();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, CutPlaneToolScene::kPatchPixels, CutPlaneToolScene::kPatchPixels,
                      GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        double sum = 0.0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            sum += pixels[i];
        return sum / double(pixels.size() / 4);
    }

    std::string error;

private:
    bool MakeVolume()
    {
        Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(kSide));
        std::ofstream raw(RawPath(), std::ios::binary);
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
            {
                uint8_t* row = block.GetScanLinePtr(y, z, true);
                for (int x = 0; x < kSide; ++x)
                    row[x] = Value(x, y, z);
                raw.write(reinterpret_cast<const char*>(row), kSide);
            }
        ProjectIO::Project project = ProjectIO::CreateProject(m_folder, "patch", false);
        project.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(kSide), 1, 0);
        project.AddBlock(block, 0, 0, MemoryReservation(), false);
        project.Wait();
        project.FinilizeConversion();
        const fs::path path = project.GetPathToVegFile();
        project.Close();
        m_project = ProjectIO::OpenProject(path);
        if (m_project.GetStatus() == ProjectIO::PS_CLOSED)
        {
            error = "the project does not open";
            return false;
        }
        return true;
    }

    bool Stream()
    {
        const glm::vec3 eye = m_placement.LocalToWorld(glm::vec3(0.0f, -3.0f * kSide, 0.0f));
        m_camera.SetPerspective(30.0f, 640.0f / 480.0f);
        m_camera.SetClipPlanes(0.01f, 100.0f);
        m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
        m_camera.SetPosition(eye);
        m_camera.LookAt(m_placement.LocalToWorld(glm::vec3(0.0f)));
        m_camera.UpdateProjectionMatrix();
        m_camera.SetPixelsPerRadian(480.0f / glm::radians(30.0f));
        m_driver->SetFakeHeadPosition(eye);
        const auto start = Clock::now();
        int quiet = 0;
        while (quiet < 3 && Seconds(start) < 120.0)
        {
            m_driver->Update();
            m_target.Bind();
            auto& gl = OpenGL::Get();
            gl.Viewport(0, 0, 640, 480);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            m_driver->Draw(m_target.GetDepthTexture()->GetId(), false, &m_camera);
            gl.Finish();
            quiet = m_driver->GetCountOfMissingBlock() == 0 ? quiet + 1 : 0;
            if (quiet == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return quiet >= 3;
    }

    fs::path m_folder;
    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    std::unique_ptr<RenderSchemes> m_schemes;
    std::unique_ptr<DenseVoxelRenderer> m_dvr;
    std::unique_ptr<OctreeDriver> m_driver;
    Qe::FBO m_target;
    Qe::FBO m_patch;
    DataSliceRenderer m_slices;
    Qe::Camera m_camera;
};

void PatchVsVtkReslice(benchmark::State& state)
{
    PatchRig rig;
    if (!rig.error.empty())
    {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    double best = 1e9;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        const bool ok = rig.Patch();
        const double seconds = Seconds(start);
        if (!ok)
        {
            state.SkipWithError("the slice did not render");
            return;
        }
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("ours_patch_ms", best * 1e3, "ms");
    Print("ours_patch_mean", rig.PatchMean(), "value");
    glm::vec3 u(0.0f);
    glm::vec3 w(0.0f);
    glm::vec3 origin(0.0f);
    float edge = 0.0f;
    rig.PeerPlane(u, w, origin, edge);
    const fs::path script = rig.RawPath().parent_path() / "peer_reslice.py";
    std::ofstream(script) << kReslicePeer;
    char arguments[512];
    std::snprintf(arguments, sizeof arguments, " %d %g %g %g %g %g %g %g %g %g %g", kSide, u.x, u.y,
                  u.z, w.x, w.y, w.z, origin.x, origin.y, origin.z, edge);
    bool ok = false;
    const auto peer = RunPeer("/usr/bin/python3 '" + script.string() + "' '" +
                                  rig.RawPath().string() + "'" + arguments,
                              ok);
    if (!ok || !peer.count("vtk_reslice_s"))
    {
        state.SkipWithError("the VTK peer failed");
        return;
    }
    Print("vtk_reslice_ms", peer.at("vtk_reslice_s") * 1e3, "ms");
    Print("ratio_ours_over_vtk", best / peer.at("vtk_reslice_s"), "x");
    state.counters["ratio"] = best / peer.at("vtk_reslice_s");
}
} // namespace

BENCHMARK(PatchVsVtkReslice)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
