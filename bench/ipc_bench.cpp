// The command channel's costs: project creation of a 64-slice 512 x 512 series through a
// script's NNGDialer beside the conversion driver called directly on the same files, in the
// same run (the ratio should stay at or below 1.05), and a one-line round trip (at most
// 25 ms; the listener paces lines 10 ms apart).
#include "BenchFigures.h"
#include "PythonWrittenFiles.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "ipc/IPCServices.h"
#include "ipc/NNGDialer.h"
#include "ipc/NNGListener.h"
#include "projectfileio/ProjectIO.h"
#include "taskmanager/TaskManager.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace
{
const char* kSeries = R"(
import os, sys
import numpy, tifffile
rng = numpy.random.default_rng(1)
for z in range(64):
    tifffile.imwrite(os.path.join(sys.argv[1], "img_%03d.tif" % z),
                     rng.integers(0, 4000, size=(512, 512)).astype(numpy.uint16))
)";

PythonWrittenFiles& Series()
{
    static PythonWrittenFiles files("ipc", kSeries);
    return files;
}

// The dialer prints every reply line; the benchmark's own output stays readable.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

// The application as the commands see it: neutral, but for the library entries they add.
class BenchServices final : public IPCServices
{
public:
    bool HasVolumeEntry(const std::string& name) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.count(name) != 0;
    }
    void PutVolumeEntry(const std::string& name, const std::string&, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.insert(name);
    }
    std::string GetBoundProjectName() const override { return {}; }
    std::string GetAttachedProjectName() const override { return {}; }
    bool IsCurrentProjectReady(const std::string&) const override { return false; }
    void RestoreProjectCard(const std::string&, const std::string&) override {}
    void CloseProjectsAndResetMenus() override {}
    void RefreshProjectTreeView() override {}
    void RefreshPresentationTreeView() override {}
    bool IsMainMenuOnTop() const override { return false; }
    void DispatchMenuEvent(const std::string&) override {}
    bool HasBoundVoxelProject() const override { return false; }
    Json::Value SerializeRenderSchemes() const override { return {}; }
    void DeserializeRenderSchemes(const Json::Value&) override {}
    bool HasPresentation(const std::string&) const override { return false; }
    int GetPresentationState() const override { return 0; }
    void StopPresentation() override {}
    bool PlayPresentation(const std::string&) override { return false; }
    void RecordPresentationVideo(const std::string&) override {}
    bool HasCaptureReceiver() const override { return false; }
    void EndCapture() override {}
    ServerInfo FindPrivateRoom(const std::string&) override
    {
        ServerInfo none;
        none.name = "DNE";
        return none;
    }
    std::string GetProcessorHash() const override { return {}; }
    int GetMultiplayerState() const override { return 0; }
    void LeaveMultiplayer() override {}
    void JoinMultiplayer(const ServerInfo&) override {}
    int LogInWithToken(const std::string&, const std::string&) override { return 1; }
    void SetAdminID(const std::string&) override {}
    void CloseApplication() override {}
    void ShootConfetti() override {}
    void ShowHudMessage(const std::string&) override {}
    void SetCellFinderSize(float) override {}
    int GetCurrentChannelCount() const override { return -1; }
    void PrepareCellFinder() override {}
    void RunCellFinder(int) override {}
    void ShowMaskPreview() override {}

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_entries;
};

// A runtime folder of the benchmark's own, and the engine's end of the channel in it.
struct Channel
{
    Channel()
    {
        runtime = fs::temp_directory_path() / ("veltrin-ipc-bench-" + std::to_string(getpid()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        listener = std::make_unique<NNGListener>(&services);
        while (!dialer.Connect())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Channel()
    {
        listener.reset();
        fs::remove_all(runtime);
    }
    // Sends on a thread of its own while this one runs the main thread's tasks.
    void Ask(uint32_t code, const std::string& text)
    {
        std::atomic<bool> done{false};
        std::thread script(
            [&]
            {
                dialer.SendMessageNNG(static_cast<int>(code), text);
                done = true;
            });
        while (!done)
        {
            TaskManager::GetInstance().RunMainThreadTasks();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        script.join();
    }

    fs::path runtime;
    BenchServices services;
    std::unique_ptr<NNGListener> listener;
    NNGDialer dialer;
};

std::vector<std::string> SeriesFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Series().folder))
        if (entry.path().extension() == ".tif")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

double Direct(const fs::path& out)
{
    const auto begin = std::chrono::steady_clock::now();
    DataProvider provider = OpenTIFFs(SeriesFiles(), false);
    ProjectIO::Project project = ProjectIO::CreateProject(out, "direct", false);
    {
        ConversionDriver driver(false);
        driver.SetInput(provider);
        driver.SetOutput(project);
        driver.StartAsynchronous();
        while (driver.GetPercentage() < 100.0f)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    project.Close();
    return Seconds(begin);
}

double ThroughChannel(Channel& channel, const fs::path& out)
{
    const auto begin = std::chrono::steady_clock::now();
    QuietStdout quiet;
    channel.Ask(1, (Series().folder / "img_000.tif").string() + "\t" + out.string() +
                       "\tchannel\t\t" + std::string(1, '\0'));
    return Seconds(begin);
}
} // namespace

static void BM_CreateProjectThroughTheChannel(benchmark::State& state)
{
    if (!Series().ok)
    {
        state.SkipWithError("tifffile could not write the series");
        return;
    }
    Channel channel;
    const fs::path out = Series().folder / "out";
    double direct = 0, through = 0;
    int round = 0;
    for (auto _ : state)
    {
        fs::remove_all(out);
        fs::create_directories(out);
        // Each goes first every other round, so neither always finds the other's caches.
        if (round++ % 2 == 0)
        {
            direct += Direct(out);
            through += ThroughChannel(channel, out);
        }
        else
        {
            through += ThroughChannel(channel, out);
            direct += Direct(out);
        }
    }
    if (!channel.services.HasVolumeEntry("channel"))
        state.SkipWithError("the command did not create the project");
    const double n = static_cast<double>(state.iterations());
    Print("direct conversion", direct / n, "s");
    Print("through the channel", through / n, "s");
    Print("channel / direct", through / direct, "(at most 1.05)");
    state.counters["ratio"] = through / direct;
}
BENCHMARK(BM_CreateProjectThroughTheChannel)->Iterations(6)->Unit(benchmark::kMillisecond);

static void BM_OneLineRoundTrip(benchmark::State& state)
{
    Channel channel;
    QuietStdout quiet;
    double total = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        channel.Ask(7, std::string("1\0", 2));
        total += Seconds(begin);
    }
    state.counters["ms"] = 1000.0 * total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneLineRoundTrip)->Iterations(40)->Unit(benchmark::kMillisecond);
