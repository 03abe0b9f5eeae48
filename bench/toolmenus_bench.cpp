// The tablet menus of the counting and label tools per frame: each handler's Update on the
// menu the hand shows, once with nothing to refresh (every frame's cost) and once with the
// hand's menus-dirty flag set every frame (the worst case, a refresh each frame: the counting
// menu's current tab, the label menu's three rows rebuilt). A windowed Core on a headless
// context holds the menus and a project; the shipped tool document gives the tools. Prints
// each figure's best frame beside the budget of a menu's Update (0.1 ms); the machine may be
// shared, so compare only figures of the same run.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"

#include "core/Core.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qevr/PlainController.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/Toolchain.h"
#include "toolchain/toolfactory/ToolFactory.h"
#include "toolchain/tools/countingtool/CountingTool.h"
#include "toolchain/tools/countingtool/CountingToolServices.h"
#include "toolchain/tools/labeltool/LabelTool.h"
#include "toolchain/tools/labeltool/LabelToolServices.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 0.1;

// The application as the two tools see it: one project, the Core's menus and prompts.
class MenusHost final : public NullToolchainHost,
                        public CountingToolServices,
                        public LabelToolServices
{
public:
    ToolModuleServices* GetToolServices() const override
    {
        return static_cast<CountingToolServices*>(const_cast<MenusHost*>(this));
    }
    void SetTool(int hand, const std::string& name) override
    {
        if (core)
            core->GetMenuStateMachine()->SetTool(hand == 1, name);
    }
    VoxelProject* GetCurrentProject() const override { return project; }
    VoxelProject* GetAttachedProject() const override { return nullptr; }
    BaseProject* GetProject() const override { return project; }
    bool HasBoundProject() const override { return false; }
    KeyFrameManager* GetKeyFrameManager() const override { return nullptr; }
    MenuStateMachine* GetMenuStateMachine() const override
    {
        return core ? core->GetMenuStateMachine() : nullptr;
    }
    ConfirmationPrompt* GetConfirmationPrompt() const override { return nullptr; }
    HUD* GetHUD() const override { return nullptr; }
    ConfettiManager* GetConfettiManager() const override { return nullptr; }
    VoicePrompt* GetVoicePrompt() const override { return nullptr; }
    Qe::EventManager* GetEventManager() const override
    {
        return core ? core->GetEventManager() : nullptr;
    }
    LearningModuleState* GetLearningModuleState() const override { return nullptr; }
    bool GetTorchMode() const override { return false; }

    Core* core = nullptr;
    VoxelProject* project = nullptr;
};

struct Menus
{
    Menus()
    {
        if (!resources.ok)
            return;
        GUILoader::Instance().SetGuiFolder("Menus/");
        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        project = std::make_unique<VoxelProject>(core.get());
        host.core = core.get();
        host.project = project.get();
        if (LabelManager* labels = project->GetLabelManager())
            labels->LoadLabels({"nucleus", "axon", "dendrite"}, {});
        RegisterCountingTool();
        RegisterLabelTool();
        std::ifstream in(std::filesystem::path(VE_PROJECT_DIR) / "data/Toolchain.xml");
        std::stringstream document;
        document << in.rdbuf();
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(document.str(), "Toolchain.xml");
        MenuStateMachine* machine = core->GetMenuStateMachine();
        machine->SetToolchain(toolchain);
        machine->PushState<DefaultMenuState>();
        primary = std::make_shared<Qe::VR::PlainController>("right");
        secondary = std::make_shared<Qe::VR::PlainController>("left");
        toolchain->OnControllersChanged({secondary, primary}, secondary, primary);
        ok = true;
    }
    ~Menus()
    {
        host.core = nullptr;
        toolchain.reset();
        project.reset();
        core.reset();
    }
    // The primary hand's tool and its menu handler, the menu shown on the hand.
    ToolMenuHandler* Show(const std::string& tool)
    {
        core->GetMenuStateMachine()->SetTool(true, tool);
        std::shared_ptr<Tool> active = toolchain->GetToolFactory().FindPrimaryTool(tool);
        // The component table's places are the library's own: the handler is looked for.
        if (active)
            for (const std::shared_ptr<ToolchainComponent>& component : active->GetComponents())
                if (auto* handler = dynamic_cast<ToolMenuHandler*>(component.get()))
                    return handler;
        return nullptr;
    }

    BenchEngineSetup resources{"toolmenus"};
    bool ok = false;
    MenusHost host;
    std::unique_ptr<Core> core;
    std::unique_ptr<VoxelProject> project;
    std::shared_ptr<Toolchain> toolchain;
    Qe::VR::IControllerPtr primary;
    Qe::VR::IControllerPtr secondary;
};

template <typename MarkDirty>
void MenuUpdate(benchmark::State& state, const char* tool, const char* figure, MarkDirty mark)
{
    // Made for each run and gone before the program's exit, which takes the GUI's listener
    // sets down first.
    Menus menus;
    ToolMenuHandler* handler = menus.ok ? menus.Show(tool) : nullptr;
    if (!handler || !handler->GetMenuRoot())
    {
        state.SkipWithError(!menus.ok ? "no GL context" : handler ? "no menu" : "no tool");
        return;
    }
    const bool refresh = state.range(0) != 0;
    double best = 1e9;
    for (auto _ : state)
    {
        if (refresh)
            mark(*menus.project);
        const auto start = Clock::now();
        handler->Update(0.011f);
        const double seconds = Seconds(start);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print(refresh ? (std::string(figure) + "_refresh_ms").c_str()
                  : (std::string(figure) + "_ms").c_str(),
          best * 1e3, "ms");
    if (!refresh)
        Print("menu_update_budget_ms", kBudgetMs, "ms");
    state.counters["within_budget"] = best * 1e3 <= kBudgetMs ? 1.0 : 0.0;
}

void CountingMenuUpdate(benchmark::State& state)
{
    MenuUpdate(state, "CountingTool", "counting_menu_update",
               [](VoxelProject& project) {
                   project.GetCountingPointManager()->SetAreMenusDirty({true, true});
               });
}

void LabelMenuUpdate(benchmark::State& state)
{
    MenuUpdate(state, "LabelTool", "label_menu_update",
               [](VoxelProject& project) {
                   project.GetLabelManager()->SetAreMenusDirty({true, true});
               });
}
} // namespace

BENCHMARK(CountingMenuUpdate)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LabelMenuUpdate)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);
