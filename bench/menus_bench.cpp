// The menu machine's cost: one tick with the tool grid in front and the menu open, beside a
// bare layout of the same documents (the floor any tick pays: the ratio is printed); giving
// a hand a tool (toolbar, tool menu and layout); reloading the fixed documents.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "BenchMain.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ToolSelectionMenuState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/PlainController.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class MenusBenchHost : public NullToolchainHost
{
public:
    void SetTool(int hand, const std::string& name) override
    {
        if (menus)
            menus->SetTool(hand == 1, name);
    }
    MenuStateMachine* menus = nullptr;
};

// A Core whose menu shows the tool grid of 24 tools, the menu open, both hands set.
struct Menus
{
    Menus()
    {
        if (!resources.ok)
            return;
        GUILoader::Instance().SetGuiFolder("Menus/");
        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        machine = core->GetMenuStateMachine();
        host.menus = machine;
        std::string tools = "<tools>";
        const char* const fixed[3] = {"transformTool", "CutplaneTool", "None"};
        for (int i = 0; i < 24; ++i)
        {
            const std::string name = i < 3 ? fixed[i] : "Tool" + std::to_string(i);
            tools += "<tool name=\"" + name + "\" icon=\"noTool.pvr\" displayName=\"" + name +
                     "\" order=\"" + std::to_string(i) + "\"><description text=\"About " + name +
                     "\" /></tool>";
        }
        tools += "</tools>";
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(tools, "bench");
        machine->SetToolchain(toolchain);
        machine->PushState<DefaultMenuState>();
        primary = std::make_shared<Qe::VR::PlainController>("right");
        secondary = std::make_shared<Qe::VR::PlainController>("left");
        toolchain->OnControllersChanged({secondary, primary}, secondary, primary);
        Qe::BasicEvents::GUIAction open;
        open.action = "tools";
        core->GetEventManager()->Dispatch(open, 2);
        machine->SetIsMenuOpen(true, false);
        machine->OnTick(0.011f);
        // The bare peer: the same documents, loaded apart, laid out for the same views.
        VirtualDisplay* display = core->GetVirtualDisplay();
        const char* const documents[] = {"Toolbar.xml",       "NavigationBar.xml",
                                         "ToolbarRight.xml",  "ToolbarLeft.xml",
                                         "ToolmenuRight.xml", "ToolmenuLeft.xml"};
        const int views[] = {0, 1, 2, 3, 4, 5};
        for (int i = 0; i < 6; ++i)
        {
            bare.emplace_back(GUILoader::Instance().LoadDOC(documents[i]));
            const ViewSurface surface = display->GetSurface(views[i]);
            GuiViewport viewport;
            viewport.aspect = float(surface.width) / float(std::max(surface.height, 1));
            viewport.widthPixels = surface.width;
            viewport.heightPixels = surface.height;
            viewports.push_back(viewport);
        }
        // The grid's buttons, copied as the state makes them.
        if (auto* grid = dynamic_cast<ToolSelectionMenuState*>(machine->GetFrontState()))
            if (GuiElement* list = grid->GetToolList())
                if (GuiElement* target = bare[0]->FindChild("ToolList"))
                    for (size_t i = 0; i < list->GetChildCount(); ++i)
                        target->AddChild(list->GetChild(i)->CloneTree());
    }
    ~Menus()
    {
        bare.clear();
        host.menus = nullptr;
        core.reset();
        toolchain.reset();
    }

    BenchEngineSetup resources{"menus"};
    bool& ok = resources.ok;
    MenusBenchHost host;
    std::unique_ptr<Core> core;
    std::shared_ptr<Toolchain> toolchain;
    MenuStateMachine* machine = nullptr;
    Qe::VR::IControllerPtr primary;
    Qe::VR::IControllerPtr secondary;
    std::vector<std::unique_ptr<GuiElement>> bare;
    std::vector<GuiViewport> viewports;
};

// Made on first use and taken down at the end of main: the GUI's per-thread listener sets
// go before static objects at exit, and the states unregister from them.
std::unique_ptr<Menus> g_menus;

Menus& TheMenus()
{
    if (!g_menus)
        g_menus = std::make_unique<Menus>();
    return *g_menus;
}

double g_tickSeconds = 0.0;
double g_bareSeconds = 0.0;

void BM_TickWithToolGrid(benchmark::State& state)
{
    Menus& menus = TheMenus();
    if (!menus.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t ticks = 0;
    for (auto _ : state)
    {
        menus.machine->OnTick(0.011f);
        ++ticks;
    }
    g_tickSeconds = Seconds(start) / double(std::max<int64_t>(ticks, 1));
}
BENCHMARK(BM_TickWithToolGrid)->MeasureProcessCPUTime();

void BM_BareLayoutOfTheSameDocuments(benchmark::State& state)
{
    Menus& menus = TheMenus();
    if (!menus.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < menus.bare.size(); ++i)
            menus.bare[i]->Layout(menus.viewports[i], 0.011f, true);
        ++rounds;
    }
    g_bareSeconds = Seconds(start) / double(std::max<int64_t>(rounds, 1));
    if (g_bareSeconds > 0.0 && g_tickSeconds > 0.0)
    {
        state.counters["tick_over_bare"] = g_tickSeconds / g_bareSeconds;
        Print("menus_tick_ms", g_tickSeconds * 1e3, "ms");
        Print("menus_bare_layout_ms", g_bareSeconds * 1e3, "ms");
        Print("menus_tick_over_bare_layout", g_tickSeconds / g_bareSeconds, "x");
    }
}
BENCHMARK(BM_BareLayoutOfTheSameDocuments)->MeasureProcessCPUTime();

void BM_SetTool(benchmark::State& state)
{
    Menus& menus = TheMenus();
    if (!menus.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    bool cut = false;
    for (auto _ : state)
    {
        cut = !cut;
        menus.machine->SetTool(true, cut ? "CutplaneTool" : "Tool7");
    }
    // The replaced contents go with the next tick.
    menus.machine->OnTick(0.011f);
}
BENCHMARK(BM_SetTool)->MeasureProcessCPUTime();

void BM_ReloadToolbar(benchmark::State& state)
{
    Menus& menus = TheMenus();
    if (!menus.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state)
    {
        menus.machine->ReloadToolbar(menus.core->GetEventManager());
        menus.machine->OnTick(0.011f);
    }
}
BENCHMARK(BM_ReloadToolbar)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { g_menus.reset(); });
}
