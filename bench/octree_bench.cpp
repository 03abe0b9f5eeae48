// Drawing a converted volume beside the peer renderer (VTK's GPU ray caster on the same
// llvmpipe), in one run on the same files: the peer's volume generator writes a 16-bit
// TIFF stack and its .npy twin (1 GiB by default), the engine converts the stack, opens
// the project, streams until no block of the first view is missing and then draws
// 1280 x 720 frames along the peer's camera path (reset, elevation 25, azimuth 30, dolly
// 1.15, then 1 degree of azimuth per frame), composite and maximum intensity. Printed:
// ms per frame of both and their ratio, the time to the first complete frame, and block
// uploads in MB/s against a bare glTexSubImage3D loop of the same bytes.
//
// Each of our runs is taken in rounds interleaved with the peer (--rounds, 5 by default):
// a round runs the peer's blend and then our frames, so that both meet the same load, and
// the ratio printed is the median of the rounds' ratios, with their range beside it.
//
// The composite ratio is taken at a matched transfer: our opacity 0.15 (--opacity), at
// which few of our rays reach full opacity and end early, as few of the peer's do under
// its own transfer curve; at the shipped opacity (0.5) most of ours end early on work the
// peer does, so that figure is printed beside it as composite_shipped_opacity.
//
//   octree_bench [--shape=ZxYxX] [--frames=N] [--peers=<folder of the peer scripts>]
//                [--keep=<folder> [--reuse]] [--no-peer] [--video-memory-kb=N]
//                [--opacity=X] [--rounds=N] [Google Benchmark flags]
//
// --reuse takes the volume and project an earlier run left in the --keep folder instead of
// generating and converting again (a kept volume without a project is only converted);
// --no-peer leaves the peer out (engine figures only);
// --video-memory-kb sets the software video-memory budget ("softwareVideoMemoryKB"; 0 takes
// the shipped default, which a software renderer derives from the machine's memory), by
// default large enough for the whole tree at full detail.
// The last frame of each of our runs is written as ours_<run>.png into the folder (beside
// the peer's peer_<blend>.png) when --keep names one.
//
// Result lines are "name: value unit" (MB = 10^6 bytes); the per-frame loops are also
// Google Benchmark cases with manual time.
//
// A run at the defaults takes minutes, not seconds: it writes and converts 1 GiB, and each
// of its 15 timed rounds draws 20 frames of the peer's and 20 of ours on the software
// renderer (Google Benchmark's time flags do not shorten it: the rounds are counted). A
// smaller volume measures less: 256x512x512 (128 MiB) converts to a single block, so
// nothing streams. A brief run that prints every figure, for a check that the program
// works: octree_bench --shape=64x128x128 --frames=2 --rounds=1
#include "BenchFigures.h"
#include "BenchGLContext.h"
#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/densevoxel/FreeVideoMemory.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280, kHeight = 720;

// CPU seconds of all the process's threads (the renderer's included): on a shared machine
// less disturbed by other loads than the wall clock.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Options
{
    std::string shape = "512x1024x1024";
    int frames = 20;
    std::filesystem::path peers = "/work/shared/peers";
    std::filesystem::path keep;
    // With --keep: the volume and project a previous run kept there are used again.
    bool reuse = false;
    bool peer = true;
    // The software video-memory budget in KiB; -1: enough for every block of the tree at
    // once (full detail), 0: the shipped default.
    int64_t videoMemoryKB = -1;
    // The composite opacity of the matched comparison.
    float opacity = 0.15f;
    // Rounds of each run, each beside a run of the peer.
    int rounds = 5;
};
Options g_options;

// Runs a command and returns its "name: value unit" lines as name -> value text.
std::map<std::string, std::string> RunForResults(const std::string& command, bool& ok)
{
    std::map<std::string, std::string> results;
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe)
        return results;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        const size_t colon = text.find(": ");
        if (colon == std::string::npos)
            continue;
        std::string value = text.substr(colon + 2);
        value = value.substr(0, value.find_last_not_of(" \n") + 1);
        results[text.substr(0, colon)] = value;
    }
    ok = pclose(pipe) == 0;
    return results;
}

double Number(const std::map<std::string, std::string>& results, const std::string& name)
{
    auto it = results.find(name);
    return it == results.end() ? std::nan("") : std::atof(it->second.c_str());
}

// The peer's camera (VTK's conventions) in the voxel coordinates of its image: x, y, z
// from 0 to the size - 1, view angle 30 degrees.
struct PathCamera
{
    glm::vec3 position, focal, up;

    static PathCamera Start(const glm::vec3& size)
    {
        PathCamera c;
        c.focal = (size - 1.0f) * 0.5f;
        const float radius = 0.5f * glm::length(size - 1.0f);
        const float distance = radius / std::sin(glm::radians(15.0f));
        c.position = c.focal + glm::vec3(0, 0, distance);
        c.up = {0, 1, 0};
        c.Elevation(25.0f);
        c.Azimuth(30.0f);
        c.OrthogonalizeUp();
        c.position = c.focal + (c.position - c.focal) / 1.15f; // dolly
        return c;
    }
    void Rotate(const glm::vec3& axis, float degrees)
    {
        const glm::mat4 r = glm::rotate(glm::mat4(1.0f), glm::radians(degrees), axis);
        position = focal + glm::vec3(r * glm::vec4(position - focal, 0.0f));
    }
    void Azimuth(float degrees) { Rotate(up, degrees); }
    void Elevation(float degrees)
    {
        const glm::vec3 back = glm::normalize(position - focal);
        Rotate(glm::normalize(glm::cross(back, up)), degrees);
    }
    void OrthogonalizeUp()
    {
        const glm::vec3 back = glm::normalize(position - focal);
        up = glm::normalize(up - glm::dot(up, back) * back);
    }
};

// Inverse of the logarithmic "unit" slider mapping of the render schemes (min -4, max 0).
float UnitSliderValue(float native)
{
    const float low = std::exp(-4.0f);
    return std::log(std::max(native, 0.0f) * (1.0f - low) + low);
}

class Bench
{
public:
    bool ok = false;
    std::string error;
    std::filesystem::path folder;
    glm::ivec3 size{0}; // x, y, z
    std::map<std::string, double> figures;
    std::map<std::string, std::map<std::string, std::string>> peer;

    Bench()
    {
        folder = g_options.keep.empty() ? std::filesystem::temp_directory_path() /
                                              ("veltrin-octree-bench-" + std::to_string(getpid()))
                                        : g_options.keep;
        std::filesystem::create_directories(folder);
        int z = 0, y = 0, x = 0;
        if (std::sscanf(g_options.shape.c_str(), "%dx%dx%d", &z, &y, &x) != 3)
        {
            error = "the shape is ZxYxX";
            return;
        }
        size = {x, y, z};
        const std::filesystem::path kept = folder / "volume" / "volume.veg";
        const bool keptVolume = g_options.reuse && std::filesystem::exists(folder / "volume.npy") &&
                                std::filesystem::exists(folder / "tiff");
        const bool reused = keptVolume && std::filesystem::exists(kept) && OpenConverted(kept);
        if (!reused && ((!keptVolume && !Generate()) || !Convert()))
            return;
        if (!SetUpEngine())
        {
            // What the peer measures stands even when our part cannot run.
            if (g_options.peer)
                for (const char* blend : {"composite", "mip"})
                    RunPeer(blend);
            return;
        }
        ok = true;
    }
    ~Bench()
    {
        m_driver.reset();
        m_dvr.reset();
        m_schemes.reset();
        m_target.reset();
        m_project = ProjectIO::Project();
        if (g_options.keep.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }

    // Frames along the peer's path, at the given composite opacity (0: the shipped one);
    // returns the seconds of each (update, draw and finish) and files them under `name`.
    std::vector<double> Frames(const std::string& name, bool mip, float opacity)
    {
        RenderSchemes::Render* render = m_schemes->GetCurrentRender();
        render->EnableOption("MAXPROJECTION", mip, false);
        render->ActivateVariant();
        // The slider holds the natural logarithm of the opacity the shader receives.
        if (RenderSchemes::Render::FloatSlider* slider = render->FindFloatSlider("Opacity"))
            slider->value = opacity > 0.0f ? std::log(opacity) : m_shippedOpacity;
        PathCamera path = PathCamera::Start(glm::vec3(size));
        // The view streams complete before the timed frames, as the peer's first frame
        // (its upload) is not counted either.
        DrawUntilComplete(path);
        std::vector<double> seconds;
        const double cpuStart = ProcessCpuSeconds();
        for (int i = 0; i < g_options.frames; ++i)
        {
            path.Azimuth(1.0f);
            const auto start = Clock::now();
            Frame(path);
            OpenGL::Get().Finish();
            seconds.push_back(Seconds(start));
        }
        cpuSecondsPerFrame[name] =
            (ProcessCpuSeconds() - cpuStart) / double(std::max(g_options.frames, 1));
        return seconds;
    }

    // One frame of streaming: when it ended (seconds since the view began), its update and
    // its drawing, and the blocks missing and resident after its update.
    struct StreamFrame
    {
        double end, update, draw;
        int missing;
        int64_t resident;
    };

    // Updates and draws, each frame finished as a swap would, until three frames in a row
    // miss no block; false after 10 minutes. `complete` gets the seconds to the end of the
    // first of those three: a frame that missed nothing drew every block it wanted, and
    // the two after it only show that its view asks for no more.
    bool DrawUntilComplete(const PathCamera& path, double* complete = nullptr,
                           std::vector<StreamFrame>* frames = nullptr)
    {
        const auto start = Clock::now();
        int quiet = 0;
        double firstQuiet = 0.0;
        while (quiet < 3 && Seconds(start) < 600.0)
        {
            const auto frameStart = Clock::now();
            const double update = Frame(path);
            OpenGL::Get().Finish();
            const double end = Seconds(start);
            const int missing = m_driver->GetCountOfMissingBlock();
            if (frames)
                frames->push_back({end, update, Seconds(frameStart) - update, missing,
                                   m_driver->GetResidentBlockCount()});
            if (quiet == 0)
                firstQuiet = end;
            quiet = missing == 0 ? quiet + 1 : 0;
            if (quiet == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (complete)
            *complete = firstQuiet;
        return quiet >= 3;
    }

    // Our block uploads (VoxelTexture3D, as the driver uploads) into new storage and into
    // storage an evicted block held, against a bare glTexSubImage3D loop into one texture
    // of the same bytes; MB/s each.
    std::array<double, 3> UploadRates()
    {
        std::vector<Raster> blocks;
        const int first = m_driver->GetBlockCount() > 9 ? 9 : 0;
        for (int id = first; id < m_driver->GetBlockCount() && blocks.size() < 48; ++id)
        {
            Raster r = m_project.GetBlockSynchronous(0, id, MemoryReservation(), false);
            if (r.Valid())
                blocks.push_back(std::move(r));
        }
        if (blocks.empty())
            return {0.0, 0.0, 0.0};
        const glm::ivec3 s = blocks[0].GetSize();
        const double bytes = double(blocks.size()) * s.x * s.y * s.z * 2.0;
        auto& gl = OpenGL::Get();
        std::vector<VoxelTexture3D> textures(blocks.size());
        for (VoxelTexture3D& t : textures)
            t.InitEmpty();
        gl.Finish();
        auto start = Clock::now();
        for (size_t i = 0; i < blocks.size(); ++i)
            textures[i].Upload(blocks[i]);
        gl.Finish();
        const double ours = bytes / Seconds(start) / 1e6;
        // Storage handed on by eviction: each block into the storage another one held.
        for (size_t i = 0; i + 1 < textures.size(); ++i)
            VoxelTexture3D::SwapStorage(textures[i], textures[i + 1]);
        gl.Finish();
        start = Clock::now();
        for (size_t i = 0; i < blocks.size(); ++i)
            textures[i].Upload(blocks[i]);
        gl.Finish();
        const double reused = bytes / Seconds(start) / 1e6;

        GLuint texture = 0;
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_3D, texture);
        gl.TexImage3D(GL_TEXTURE_3D, 0, GL_R16, s.x, s.y, s.z, 0, GL_RED, GL_UNSIGNED_SHORT,
                      nullptr);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.Finish();
        start = Clock::now();
        for (const Raster& r : blocks)
            gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, s.x, s.y, s.z, GL_RED, GL_UNSIGNED_SHORT,
                             const_cast<Raster&>(r).GetScanLinePtr(0, 0, true));
        gl.Finish();
        const double bare = bytes / Seconds(start) / 1e6;
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.DeleteTextures(1, &texture);
        return {ours, reused, bare};
    }

    // From the driver's creation; the project's opening is timed apart (open_s).
    double firstComplete = 0.0;
    std::vector<StreamFrame> firstViewFrames;
    std::map<std::string, double> cpuSecondsPerFrame;
    int64_t residentBlocks = 0;
    glm::ivec3 blockSize{0};
    int pyramidHeight = 0;
    int64_t videoMemoryKB = 0;

private:
    bool Generate()
    {
        const auto start = Clock::now();
        bool ran = false;
        const std::string command = "/usr/bin/python3 '" +
                                    (g_options.peers / "make_volume.py").string() + "' --shape " +
                                    g_options.shape + " --out '" + folder.string() + "'";
        RunForResults(command, ran);
        figures["generate_s"] = Seconds(start);
        if (!ran || !std::filesystem::exists(folder / "volume.npy"))
            error = "the peer's generator failed: " + command;
        return error.empty();
    }

    bool Convert()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "tiff"))
            files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        const auto start = Clock::now();
        DataProvider input = OpenTIFFs(files, false);
        ProjectIO::Project project = ProjectIO::CreateProject(folder, "volume", false);
        ConversionDriver driver;
        driver.SetInput(input);
        driver.SetOutput(project);
        driver.Start();
        if (driver.HasFailed())
        {
            error = "the conversion failed";
            return false;
        }
        const std::filesystem::path path = project.GetPathToVegFile();
        project.Close();
        figures["convert_s"] = Seconds(start);
        if (!OpenConverted(path))
        {
            error = "the converted project does not open";
            return false;
        }
        return true;
    }

    bool OpenConverted(const std::filesystem::path& path)
    {
        const auto start = Clock::now();
        m_project = ProjectIO::OpenProject(path);
        figures["open_s"] = Seconds(start);
        return m_project.GetStatus() != ProjectIO::PS_CLOSED;
    }

public:
    // One run of the peer's blend; its ms per frame (NaN when it failed), also kept with its
    // other figures under the blend.
    double RunPeer(const std::string& blend)
    {
        bool ran = false;
        const std::string command =
            "/usr/bin/python3 '" + (g_options.peers / "peer_vtk_render.py").string() + "' --npy '" +
            (folder / "volume.npy").string() + "' --blend " + blend + " --frames " +
            std::to_string(g_options.frames) + " --png '" +
            (folder / ("peer_" + blend + ".png")).string() + "' 2>/dev/null";
        std::map<std::string, std::string> results = RunForResults(command, ran);
        const double ms = ran ? Number(results, "ms_per_frame") : std::nan("");
        if (std::isnan(ms))
        {
            error = "the peer renderer failed (python3-vtk9 and xvfb installed?): " + command;
            return ms;
        }
        peer[blend] = std::move(results);
        peerMs[blend].push_back(ms);
        return ms;
    }
    std::map<std::string, std::vector<double>> peerMs;

    // The frame last drawn as a PNG file.
    void WriteFrame(const std::filesystem::path& path)
    {
        Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(kWidth, kHeight, 1));
        m_target->Bind();
        auto& gl = OpenGL::Get();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                      picture.GetScanLinePtr(0, 0, true));
        const std::vector<uint8_t> png = Raster2PNG(picture);
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }

private:
    bool SetUpEngine()
    {
        if (!MakeContext())
        {
            error = "no OpenGL 4.5 context";
            return false;
        }
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        // The shipped defaults, and a settings file of the run's own.
        ConfigFiles::SetSettingsFolder(folder / "settings");
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(std::filesystem::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::Init();
        ConfigManager::LoadConfig();
        // The render's programs are built here, before the first frame's clock: the engine
        // builds them once at its start, not per project. Timed apart (render_setup_s).
        const auto setupStart = Clock::now();
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        if (RenderSchemes::GetRenders().empty())
        {
            error = "no render schemes";
            return false;
        }
        m_schemes = std::make_unique<RenderSchemes>();
        m_schemes->ActivateRender(0, true);
        if (RenderSchemes::Render::FloatSlider* slider =
                m_schemes->GetCurrentRender()->FindFloatSlider("Opacity"))
            m_shippedOpacity = slider->value;
        figures["render_setup_s"] = Seconds(setupStart);
        SetTransfer();

        m_target = std::make_unique<Qe::FBO>();
        m_target->Init(kWidth, kHeight, true, false, true, false);
        m_dvr = std::make_unique<DenseVoxelRenderer>();
        m_dvr->Init(100, 100);
        m_dvr->SetFoveated(false);
        m_dvr->SetColorMatrix(glm::mat4(1.0f));

        SetVideoMemoryBudget();
        const auto start = Clock::now();
        const int h = m_project.GetPyramidHeight();
        const glm::vec3 padded = glm::vec3(m_project.GetBlockSize()) * float(1 << h);
        m_placement.SetBoundingBox(-padded * 0.5f, padded * 0.5f);
        m_placement.ResetPlacement();
        m_driver = std::make_unique<OctreeDriver>();
        m_driver->Init(m_project, &m_placement, m_schemes.get(), m_dvr.get(), nullptr, false);
        m_driver->SetUseHeadClipping(false);
        m_driver->SetUseFakeHeadPosition(true);
        double complete = 0.0;
        if (!DrawUntilComplete(PathCamera::Start(glm::vec3(size)), &complete, &firstViewFrames))
        {
            error = "the first view never completed";
            return false;
        }
        firstComplete = Seconds(start) - firstViewFrames.back().end + complete;
        residentBlocks = m_driver->GetResidentBlockCount();
        blockSize = m_project.GetBlockSize();
        pyramidHeight = m_project.GetPyramidHeight();
        return true;
    }

    // The budget is a setting whose default suits a desktop; the peer holds the whole
    // volume at full resolution, so by default the run grants the whole tree plus the
    // eight blocks the streaming keeps free, over its 80 % rule.
    void SetVideoMemoryBudget()
    {
        int64_t kb = g_options.videoMemoryKB;
        if (kb < 0)
        {
            const int h = m_project.GetPyramidHeight();
            int64_t nodes = 0;
            for (int level = 0, count = 1; level <= h; ++level, count *= 8)
                nodes += count;
            const Raster root = m_project.GetBlockSynchronous(0, 0, MemoryReservation(), false);
            const int64_t blockKB = int64_t(root.GetDataSize() / 1024) + 1;
            kb = (nodes + 8) * blockKB * 5 / 4 + 1024;
        }
        // A kept folder holds the settings of the previous run: the shipped default is
        // restored rather than inherited from it.
        if (kb > 0)
            ConfigManager::SetIntVariable("softwareVideoMemoryKB",
                                          int32_t(std::min<int64_t>(kb, INT32_MAX)));
        else
            ConfigManager::ResetVariable("softwareVideoMemoryKB");
        videoMemoryKB = SoftwareVideoMemoryBudgetKB();
    }

    // The peer's transfer anchors from the data (its percentiles 90 and 99.9 of a sample)
    // as the render's window, on the root block.
    void SetTransfer()
    {
        Raster root = m_project.GetBlockSynchronous(0, 0, MemoryReservation(), false);
        std::vector<uint16_t> values;
        const glm::ivec3 s = root.GetSize();
        for (int z = 0; z < s.z; z += 2)
            for (int y = 0; y < s.y; ++y)
            {
                const uint16_t* line =
                    reinterpret_cast<const uint16_t*>(root.GetScanLinePtr(y, z, true));
                for (int x = 0; x < s.x; x += 3)
                    if (line[x] != 0)
                        values.push_back(line[x]);
            }
        if (values.empty())
            return;
        std::sort(values.begin(), values.end());
        auto percentile = [&](double p)
        { return float(values[size_t(p / 100.0 * double(values.size() - 1))]) / 65535.0f; };
        RenderSchemes::Render* render = m_schemes->GetCurrentRender();
        if (RenderSchemes::Render::Vec2Slider* window = render->FindVec2Slider("Window"))
            window->value = {UnitSliderValue(percentile(90.0)), UnitSliderValue(percentile(99.9))};
    }

    // One frame: the camera of the path in the room, an update and the volume drawn;
    // returns the seconds of the update.
    double Frame(const PathCamera& path)
    {
        const glm::vec3 padded =
            glm::vec3(m_project.GetBlockSize()) * float(1 << m_project.GetPyramidHeight());
        // Voxel index coordinates of the peer's image to the project's local coordinates.
        auto local = [&](const glm::vec3& q) { return q + 0.5f - padded * 0.5f; };
        const glm::mat4 m = m_placement.GetCorrectedTransform();
        const glm::vec3 eye(m * glm::vec4(local(path.position), 1.0f));
        const glm::vec3 focal(m * glm::vec4(local(path.focal), 1.0f));
        const glm::vec3 up = glm::normalize(glm::vec3(m * glm::vec4(path.up, 0.0f)));
        Qe::Camera camera;
        camera.SetPerspective(30.0f, float(kWidth) / float(kHeight));
        camera.SetClipPlanes(0.01f, 100.0f);
        camera.SetUp(up);
        camera.SetPosition(eye);
        camera.LookAt(focal);
        camera.UpdateProjectionMatrix();
        camera.SetPixelsPerRadian(float(kHeight) / glm::radians(30.0f));
        m_driver->SetFakeHeadPosition(eye);
        const auto start = Clock::now();
        m_driver->Update();
        const double update = Seconds(start);
        m_target->Bind();
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, kWidth, kHeight);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_driver->Draw(m_target->GetDepthTexture()->GetId(), false, &camera);
        return update;
    }

    ProjectIO::Project m_project;
    UserCoordinateFrameTransformation m_placement;
    std::unique_ptr<RenderSchemes> m_schemes;
    std::unique_ptr<Qe::FBO> m_target;
    std::unique_ptr<DenseVoxelRenderer> m_dvr;
    std::unique_ptr<OctreeDriver> m_driver;
    float m_shippedOpacity = 0.0f;
};

Bench* g_bench = nullptr;
// Of each run: each round's ms per frame and its ratio to the peer's run of that round.
std::map<std::string, std::vector<double>> g_roundMs, g_roundRatios;

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The runs: our frames of each name and the peer's blend they are compared with.
struct Run
{
    const char* name;
    bool mip;
    bool matchedOpacity;
};
constexpr Run kRuns[] = {
    {"composite", false, true}, {"composite_shipped_opacity", false, false}, {"mip", true, false}};

const char* PeerBlend(const Run& run)
{
    return run.mip ? "mip" : "composite";
}

void FramesAlongThePath(benchmark::State& state, const Run& run)
{
    if (!g_bench || !g_bench->ok)
    {
        state.SkipWithError(g_bench ? g_bench->error.c_str() : "not set up");
        return;
    }
    for (auto _ : state)
    {
        const double theirs = g_options.peer ? g_bench->RunPeer(PeerBlend(run)) : std::nan("");
        if (g_options.peer && std::isnan(theirs))
        {
            state.SkipWithError(g_bench->error.c_str());
            return;
        }
        const std::vector<double> seconds = g_bench->Frames(
            run.name, run.mip, run.mip || !run.matchedOpacity ? 0.0f : g_options.opacity);
        double total = 0.0;
        for (double s : seconds)
            total += s;
        const double mean = total / double(std::max<size_t>(seconds.size(), 1));
        g_roundMs[run.name].push_back(mean * 1000.0);
        g_roundRatios[run.name].push_back(mean * 1000.0 / theirs);
        state.SetIterationTime(mean);
    }
    if (!g_options.keep.empty())
        g_bench->WriteFrame(g_bench->folder / ("ours_" + std::string(run.name) + ".png"));
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind("--shape=", 0) == 0)
            g_options.shape = a.substr(8);
        else if (a.rfind("--frames=", 0) == 0)
            g_options.frames = std::max(1, std::atoi(a.c_str() + 9));
        else if (a.rfind("--peers=", 0) == 0)
            g_options.peers = a.substr(8);
        else if (a.rfind("--keep=", 0) == 0)
            g_options.keep = a.substr(7);
        else if (a == "--reuse")
            g_options.reuse = true;
        else if (a == "--no-peer")
            g_options.peer = false;
        else if (a.rfind("--video-memory-kb=", 0) == 0)
            g_options.videoMemoryKB = std::atoll(a.c_str() + 18);
        else if (a.rfind("--opacity=", 0) == 0)
            g_options.opacity = float(std::atof(a.c_str() + 10));
        else if (a.rfind("--rounds=", 0) == 0)
            g_options.rounds = std::max(1, std::atoi(a.c_str() + 9));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;

    Bench bench;
    g_bench = &bench;
    if (!bench.ok)
        std::fprintf(stderr, "octree_bench: %s\n", bench.error.c_str());
    for (const Run& run : kRuns)
        benchmark::RegisterBenchmark(
            ("OctreeFrames/" + std::string(run.name) + "_1280x720").c_str(),
            [&run](benchmark::State& s) { FramesAlongThePath(s, run); })
            ->UseManualTime()
            ->Iterations(g_options.rounds)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    if (!bench.ok)
    {
        // What the peer measured stands even when our part could not run.
        for (const auto& [blend, results] : bench.peer)
            for (const char* name : {"ms_per_frame", "first_frame_ms"})
                std::printf("peer_%s_%s: %.1f ms\n", blend.c_str(), name, Number(results, name));
        return 1;
    }

    const auto upload = bench.UploadRates();
    const double volumeMB = double(bench.size.x) * bench.size.y * bench.size.z * 2.0 / 1e6;
    std::printf("volume: %dx%dx%d xyz\n", bench.size.x, bench.size.y, bench.size.z);
    std::printf("viewport: %dx%d px\n", kWidth, kHeight);
    std::printf("generate_s: %.1f s\n", bench.figures["generate_s"]);
    std::printf("convert_s: %.1f s\n", bench.figures["convert_s"]);
    std::printf("convert_input_MBps: %.0f MB/s\n", volumeMB / bench.figures["convert_s"]);
    std::printf("open_s: %.2f s\n", bench.figures["open_s"]);
    std::printf("first_complete_frame_s: %.2f s\n", bench.firstComplete);
    // The frames of the first view's streaming: end, update and drawing in ms, blocks
    // missing and resident after the update.
    std::string timeline;
    for (const Bench::StreamFrame& f : bench.firstViewFrames)
        timeline += (timeline.empty() ? "" : " ") + std::to_string(int(f.end * 1000)) + "/" +
                    std::to_string(int(f.update * 1000)) + "/" +
                    std::to_string(int(f.draw * 1000)) + "/" + std::to_string(f.missing) + "/" +
                    std::to_string(f.resident);
    std::printf("first_view_frames: %s end/update/draw_ms/missing/resident\n", timeline.c_str());
    // The peer's first complete frame is its first frame (the texture's upload and its
    // programs included) from a volume already in memory: a user of VTK hands it the array
    // the volume was read into and makes no copy of it. Our figure is the project's opening
    // and the streaming of the first view. The former figure, with the peer's copy of the
    // volume into memory counted (its load_s), is printed after it.
    const double peerFirst = Number(bench.peer["composite"], "first_frame_ms") / 1000.0;
    const double peerFirstWithCopy = Number(bench.peer["composite"], "load_s") + peerFirst;
    const double oursFirst = bench.figures["open_s"] + bench.firstComplete;
    std::printf("peer_first_complete_frame_s: %.2f s\n", peerFirst);
    std::printf("first_complete_frame_ratio_to_peer: %.2f ratio\n", oursFirst / peerFirst);
    // The peer's first frame builds its programs too: ours with our render's set-up counted.
    std::printf("render_setup_s: %.2f s\n", bench.figures["render_setup_s"]);
    std::printf("first_complete_frame_with_render_setup_ratio_to_peer: %.2f ratio\n",
                (oursFirst + bench.figures["render_setup_s"]) / peerFirst);
    std::printf("peer_first_complete_frame_with_copy_s: %.2f s\n", peerFirstWithCopy);
    std::printf("first_complete_frame_ratio_to_peer_with_copy: %.2f ratio\n",
                oursFirst / peerFirstWithCopy);
    std::printf("resident_blocks_first_view: %lld count\n", (long long)bench.residentBlocks);
    std::printf("block_size: %dx%dx%d xyz\n", bench.blockSize.x, bench.blockSize.y,
                bench.blockSize.z);
    std::printf("pyramid_height: %d levels\n", bench.pyramidHeight);
    std::printf("software_video_memory: %lld KiB\n", (long long)bench.videoMemoryKB);
    std::printf("composite_opacity: %.2f value\n", g_options.opacity);
    std::printf("rounds: %d count\n", g_options.rounds);
    // Medians over every run of the peer's blend.
    for (const char* blend : {"composite", "mip"})
    {
        std::printf("peer_%s_ms_per_frame: %.1f ms\n", blend, Median(bench.peerMs[blend]));
        std::printf("peer_%s_first_frame_ms: %.0f ms\n", blend,
                    Number(bench.peer[blend], "first_frame_ms"));
        std::printf("peer_%s_load_s: %.2f s\n", blend, Number(bench.peer[blend], "load_s"));
    }
    for (const Run& run : kRuns)
    {
        const std::vector<double>& ratios = g_roundRatios[run.name];
        std::printf("%s_ms_per_frame: %.1f ms\n", run.name, Median(g_roundMs[run.name]));
        std::printf("%s_cpu_ms_per_frame: %.1f ms\n", run.name,
                    bench.cpuSecondsPerFrame[run.name] * 1000.0);
        std::printf("%s_ratio_to_peer: %.2f ratio\n", run.name, Median(ratios));
        if (!ratios.empty())
            std::printf("%s_ratio_to_peer_range: %.2f-%.2f ratio\n", run.name,
                        *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
    }
    // New storage costs the renderer a page fault per page it touches; storage handed on
    // by eviction is filled in place.
    std::printf("block_upload_MBps: %.0f MB/s\n", upload[0]);
    std::printf("block_upload_into_evicted_storage_MBps: %.0f MB/s\n", upload[1]);
    std::printf("bare_texsubimage3d_MBps: %.0f MB/s\n", upload[2]);
    std::printf("upload_ratio_to_bare: %.2f ratio\n",
                upload[2] > 0.0 ? upload[0] / upload[2] : 0.0);
    std::printf("upload_into_evicted_storage_ratio_to_bare: %.2f ratio\n",
                upload[2] > 0.0 ? upload[1] / upload[2] : 0.0);
    std::printf("gl_renderer: %s string\n",
                reinterpret_cast<const char*>(OpenGL::Get().GetString(GL_RENDERER)));
    return 0;
}
