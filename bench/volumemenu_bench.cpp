// The volume menus' cost: rebuilding the volume action menu of a four-channel project, one
// frame's tick of it, one slider event of a drag through to the render's parameter, one
// drag step of an opacity point of the transfer-function editor with its redraw, and
// reading a file of 1,000 transfer-function presets beside Python's json.load of the same
// file (the ratio printed).
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "PeerResults.h"
#include "core/Core.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "menustates/transferfunction/TransferFunctionPresets.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/GUILoader.h"
#include "support/FinishedProject.h"
#include "taskmanager/TaskManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
struct VolumeMenus
{
    VolumeMenus()
    {
        if (!resources.ok)
            return;
        GUILoader::Instance().SetGuiFolder("Menus/");
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        folder = std::filesystem::temp_directory_path() /
                 ("ve-volumemenu-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        machine = core->GetMenuStateMachine();
        project = new VoxelProject(core.get());
        project->Init();
        project->OpenProjectFile(MakeProject().string().c_str(), false, true);
        core->SetProject(project);
        machine->PushState<DefaultMenuState>();
        menu = machine->PushState<DenseVoxelActionMenuState>();
        ok = menu->GetRoot() != nullptr;
    }
    ~VolumeMenus()
    {
        core.reset();
        TaskManager::GetInstance().WaitForAll();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Four 16-bit channels of 32^3 voxels in one block.
    std::filesystem::path MakeProject()
    {
        ProjectIO::Project file = ProjectIO::CreateProject(folder, "four", false);
        const auto count = ProjectIO::Channels(4);
        file.Init(ProjectIO::UINT16, count, glm::ivec3(32), 1, 0);
        Raster block = Raster::ConstructEmpty(
            ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT16, count), glm::ivec3(32));
        (void)file.AddBlock(block, 0, 0, MemoryReservation(), false);
        return VeTest::FinishProject(file);
    }
    void Send(const char* action, const std::string& argument, float value, bool ongoing)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        event.valueA = value;
        event.ongoing = ongoing;
        // Straight to the menu's receiver: the event manager's type ids belong to the library,
        // and a dispatch from this program would reach a dispatcher of its own.
        menu->OnEvent(event);
    }

    BenchEngineSetup resources{"volumemenu"};
    bool ok = false;
    std::filesystem::path folder;
    std::unique_ptr<Core> core;
    MenuStateMachine* machine = nullptr;
    VoxelProject* project = nullptr;
    DenseVoxelActionMenuState* menu = nullptr;
};

// Never destroyed: the GUI's per-thread listener sets go before static objects at exit, and
// the states would unregister from them. The process ends right after the benchmarks.
VolumeMenus& TheMenus()
{
    static VolumeMenus* menus = new VolumeMenus;
    return *menus;
}

bool Ready(benchmark::State& bench)
{
    if (TheMenus().ok)
        return true;
    bench.SkipWithError("no GL context or no volume menu");
    return false;
}

void BM_RebuildFourChannels(benchmark::State& bench)
{
    if (!Ready(bench))
        return;
    VolumeMenus& m = TheMenus();
    m.project->SetChannelControlState(VoxelProject::ChannelControlState_Channel2);
    const auto start = std::chrono::steady_clock::now();
    int64_t builds = 0;
    for (auto _ : bench)
    {
        m.menu->Rebuild();
        ++builds;
    }
    Print("volumemenu_rebuild_4ch_ms", Seconds(start) / double(std::max<int64_t>(builds, 1)) * 1e3,
          "ms");
}
BENCHMARK(BM_RebuildFourChannels)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State& bench)
{
    if (!Ready(bench))
        return;
    VolumeMenus& m = TheMenus();
    m.menu->Tick(0.0f); // the pending rebuild, if any
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : bench)
    {
        m.menu->Tick(1.0f / 90.0f);
        ++frames;
    }
    Print("volumemenu_tick_ms", Seconds(start) / double(std::max<int64_t>(frames, 1)) * 1e3, "ms");
}
BENCHMARK(BM_Tick)->MeasureProcessCPUTime();

// A drag of channel 2's brightness: every event is applied to the render at once.
void BM_SliderEventToRender(benchmark::State& bench)
{
    if (!Ready(bench))
        return;
    VolumeMenus& m = TheMenus();
    m.project->SetChannelControlState(VoxelProject::ChannelControlState_Channel2);
    m.menu->Rebuild();
    RenderSchemes::Render* render = m.project->GetRenderSchemes()->GetCurrentRender();
    const auto start = std::chrono::steady_clock::now();
    int64_t events = 0;
    float value = 0.5f;
    for (auto _ : bench)
    {
        value = value > 1.0f ? 0.5f : value + 0.01f;
        m.Send("slider_action", "Brightness", value, true);
        benchmark::DoNotOptimize(render->FindVec3Slider("Brightness")->value.y);
        ++events;
    }
    m.Send("slider_action", "Brightness", value, false);
    if (render->FindVec3Slider("Brightness")->value.y != value)
        bench.SkipWithError("the slider event did not reach the render");
    Print("volumemenu_slider_event_ms", Seconds(start) / double(std::max<int64_t>(events, 1)) * 1e3,
          "ms");
}
BENCHMARK(BM_SliderEventToRender)->MeasureProcessCPUTime();

// One step of an opacity point dragged across the histogram, with the editor's redraw of
// its curve and colour table.
void BM_TransferFunctionDrag(benchmark::State& bench)
{
    if (!Ready(bench))
        return;
    VolumeMenus& m = TheMenus();
    auto* editor = m.machine->PushState<TransferFunctionMenuState>();
    editor->EditOpacityAnchor(0.3f, 0.6f, true);
    const auto start = std::chrono::steady_clock::now();
    int64_t steps = 0;
    float u = 0.3f;
    for (auto _ : bench)
    {
        u = u > 0.7f ? 0.3f : u + 0.001f;
        editor->EditOpacityAnchor(u, 0.6f, true);
        editor->UpdateTransferFunctionView(false);
        ++steps;
    }
    editor->EditOpacityAnchor(u, 0.6f, false);
    Print("tf_drag_step_ms", Seconds(start) / double(std::max<int64_t>(steps, 1)) * 1e3, "ms");
    m.machine->PopState();
    m.machine->OnTick(0.0f);
}
BENCHMARK(BM_TransferFunctionDrag)->MeasureProcessCPUTime();

// 1,000 presets of a few points each, as the editor writes them.
std::string ThousandPresets()
{
    std::map<std::string, TransferFunctionPreset> presets;
    for (int i = 0; i < 1000; ++i)
    {
        TransferFunctionPreset p;
        for (int k = 0; k < 4; ++k)
        {
            const float step = float(k) / 3.0f;
            p.colors.push_back({step, glm::vec3(step, 1.0f - step, 0.5f)});
            p.opacities.push_back({step, 0.25f * float(k)});
        }
        presets["Preset " + std::to_string(i)] = p;
    }
    return TransferFunctionPresets::WriteDocument(presets);
}

void BM_ReadThousandPresets(benchmark::State& bench)
{
    const std::string text = ThousandPresets();
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("ve-presets-bench-" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << text;
    const auto start = std::chrono::steady_clock::now();
    int64_t reads = 0;
    for (auto _ : bench)
    {
        auto presets = TransferFunctionPresets::ReadDocument(text);
        benchmark::DoNotOptimize(presets);
        ++reads;
    }
    const double ours = Seconds(start) / double(std::max<int64_t>(reads, 1));
    Print("tf_presets_1000_read_ms", ours * 1e3, "ms");
    bool ran = false;
    const std::string script = "import json,sys,time\n"
                               "n=20\n"
                               "t=time.perf_counter()\n"
                               "for _ in range(n):\n"
                               "  json.load(open(sys.argv[1]))\n"
                               "print('python_json_load_ms: %g ms' % "
                               "((time.perf_counter()-t)/n*1e3))\n";
    const std::filesystem::path peer = file.string() + ".py";
    std::ofstream(peer) << script;
    const auto values = RunPeer(
        "timeout 120 /usr/bin/python3 '" + peer.string() + "' '" + file.string() + "'", ran);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(peer, ignored);
    const auto python = values.find("python_json_load_ms");
    if (ran && python != values.end() && python->second > 0.0)
    {
        Print("python_json_load_1000_ms", python->second, "ms");
        Print("tf_presets_read_vs_python_ratio", ours * 1e3 / python->second, "x");
    }
    else
        std::printf("python_json_load_1000_ms: peer did not run\n");
}
BENCHMARK(BM_ReadThousandPresets)->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace
