// The mesh tools' main-thread work per frame while a hand uses them: the mesh mover during a
// grab (the hand moved, the mesh placed after it and sent to the session) and the review tool
// painting markers on the reviewed tag while the trigger is held (a marker whenever the tip has
// moved 0.025 / scale, the paint cursor queued). Both tools come from the shipped tool document
// over a project opened as the application opens one. Prints each frame's best and median
// thread CPU time beside its budget (0.1 ms and 0.2 ms) and the allocations per frame (none
// wanted); the machine may be shared, so compare only figures of the same run.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "CountedAllocations.h"
#include "SharedSetup.h"

#include "core/Core.h"
#include "foundation/memorymanagement/MemoryReservation.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/voxels/raster/Raster.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/ProjectIO.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qevr/PlainController.h"
#include "support/FinishedProject.h"
#include "support/SurfaceMeshes.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/tools/meshreviewtool/MeshReviewTool.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolLogic.h"
#include "toolchain/tools/meshselectortool/MeshMover.h"
#include "toolchain/tools/meshselectortool/MeshSelectorTool.h"
#include "toolchain/tools/meshselectortool/MeshSelectorToolLogic.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

namespace
{
namespace fs = std::filesystem;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The application as the two tools see it: one project, current and bound, the frame's
// immediate geometry and the session client; no menus, no key frames, no narration.
class MeshToolsHost : public NullToolchainHost, public AnnotationToolServices
{
public:
    ToolModuleServices* GetToolServices() const override
    {
        return const_cast<MeshToolsHost*>(this);
    }
    GeometryRenderer* GetGeometryRenderer() const override { return renderer; }
    BaseProject* GetProject() const override { return project; }
    VoxelProject* GetCurrentProject() const override { return project; }
    VoxelProject* GetAttachedProject() const override { return nullptr; }
    bool HasBoundProject() const override { return false; }
    KeyFrameManager* GetToolKeyFrames() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return client; }
    NarrationPlayer* GetNarrationPlayer() const override { return nullptr; }
    StateSync::WorldState* GetWorldState() const override { return nullptr; }
    Qe::EventManager* GetEventManager() const override { return nullptr; }
    MenuStateMachine* GetMenuStateMachine() const override { return nullptr; }

    VoxelProject* project = nullptr;
    GeometryRenderer* renderer = nullptr;
    MultiplayerClient* client = nullptr;
};

// A controller whose trigger is held.
class HeldHand : public Qe::VR::PlainController
{
public:
    HeldHand() : PlainController("right")
    {
        states.assign(8, 0);
        states[size_t(Qe::VR::IController::Trigger)] = Qe::VR::IController::kPressed;
        SetIsRight(true);
    }
    const std::vector<int32_t>& GetButtonStates() override { return states; }
    void TriggerHaptic(float, int32_t) override {}
    std::vector<int32_t> states;
};

// A 32-voxel cube converted here, opened by the engine's project code under a headless Core,
// with two balls in its mesh set and three mesh tags; the two tools of the shipped document.
struct MeshToolsFrame
{
    MeshToolsFrame()
    {
        if (!setup.ok)
            return;
        folder = fs::temp_directory_path() / ("ve-meshtools-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        ProjectIO::Project made = ProjectIO::CreateProject(folder, "meshtools", false);
        made.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(32), 1, 0);
        made.SetVoxelSize(1.0f, 1.0f, 1.0f);
        made.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(32)), 0, 0, MemoryReservation(),
                      false);
        const fs::path path = VeTest::FinishProject(made);

        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        project = new VoxelProject(core.get());
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, true);
        core->SetProject(project);
        if (!project->GetMeshSetPtr() || !project->GetMeshManager())
            return;
        ProjectIO::DBAccessor db = project->GetProjectFile().GetDBAccessor();
        db.SetNamedValue(MeshStoreKeys::Tags, std::vector<std::string>{"aorta", "bone", "cyst"});
        project->GetMeshManager()->LoadTagsFromDB(db);
        MeshSet& set = *project->GetMeshSetPtr();
        for (int i = 0; i < 2; ++i)
        {
            auto mesh =
                VeTest::MakeSurfaceMesh("ball" + std::to_string(i), VeTest::Icosphere(3, 2.0f),
                                        glm::vec3(10.0f + 8.0f * float(i), 16.0f, 16.0f));
            set.AddMesh(mesh);
        }

        host.project = project;
        host.renderer = &renderer;
        RegisterMeshSelectorTool();
        RegisterMeshReviewTool();
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(ReadText(fs::path(VE_PROJECT_DIR) / "data/Toolchain.xml"),
                                "Toolchain.xml");
        hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        toolchain->OnControllersChanged({hand}, nullptr, hand);
        ready = true;
    }
    ~MeshToolsFrame()
    {
        toolchain.reset();
        core.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::shared_ptr<Tool> Select(const std::string& name)
    {
        std::shared_ptr<Tool> tool = toolchain->SelectPrimaryTool(name);
        if (tool)
            tool->SetController(hand);
        return tool;
    }

    BenchEngineSetup setup{"meshtools"};
    bool ready = false;
    fs::path folder;
    std::unique_ptr<Core> core;
    VoxelProject* project = nullptr;
    GeometryRenderer renderer{10};
    MeshToolsHost host;
    std::shared_ptr<Toolchain> toolchain;
    std::shared_ptr<HeldHand> hand = std::make_shared<HeldHand>();
};

// By its class: the type indices of the component table are the library's own.
template <typename Component> Component* FindIn(const std::shared_ptr<Tool>& tool)
{
    if (tool)
        for (const std::shared_ptr<ToolchainComponent>& component : tool->GetComponents())
            if (auto* found = dynamic_cast<Component*>(component.get()))
                return found;
    return nullptr;
}

struct Figures
{
    std::vector<double> frames;
    long allocations = 0;
    long allocatingFrames = 0;
};

void Report(benchmark::State& state, const char* name, Figures& f, double budgetMs)
{
    if (f.frames.empty())
        return;
    std::sort(f.frames.begin(), f.frames.end());
    const double best = f.frames.front() * 1e3;
    const double median = f.frames[f.frames.size() / 2] * 1e3;
    const double perFrame = double(f.allocations) / double(f.frames.size());
    const std::string base(name);
    Print((base + "_best_ms").c_str(), best, "ms");
    Print((base + "_median_ms").c_str(), median, "ms");
    Print((base + "_budget_ms").c_str(), budgetMs, "ms");
    Print((base + "_allocations_per_frame").c_str(), perFrame, "allocations");
    Print((base + "_allocating_frames").c_str(), double(f.allocatingFrames), "frames");
    state.counters["median_ms"] = median;
    state.counters["allocations_per_frame"] = perFrame;
    state.counters["within_budget"] = median <= budgetMs ? 1.0 : 0.0;
}

// range(0): 0 without a session client, 1 with the engine's (not connected), which is sent
// the placement every frame.
void MeshMoverFrame(benchmark::State& state)
{
    MeshToolsFrame* const frame = SharedOrSkip<MeshToolsFrame>(
        state, "no headless OpenGL context or the project did not open");
    if (!frame)
        return;
    frame->host.client = state.range(0) ? frame->core->GetMultiplayerClient() : nullptr;
    std::shared_ptr<Tool> tool = frame->Select("MeshSelectorTool");
    MeshMover* mover = FindIn<MeshMover>(tool);
    if (!mover)
        return state.SkipWithError("no mesh mover in the shipped tool");
    frame->project->GetMeshManager()->SetSelectedMesh(
        frame->project->GetMeshSetPtr()->GetMesh("ball0"));
    frame->hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
    mover->BeginGrab(frame->hand);
    if (mover->GetGrabState() != MeshMover::MovingMain)
        return state.SkipWithError("the grab did not begin");
    Figures figures;
    figures.frames.reserve(size_t(state.max_iterations));
    float t = 0.0f;
    // Every allocation of the frames counts, on any thread.
    const BenchAllocations::Scope counted;
    for (auto _ : state)
    {
        t += 0.01f;
        frame->hand->SetPosition(glm::vec3(0.2f + 0.05f * std::sin(t), 0.3f, 1.1f));
        const long before = BenchAllocations::count.load(std::memory_order_relaxed);
        const double start = ThreadSeconds();
        mover->Update(1.0f / 90.0f);
        const double seconds = ThreadSeconds() - start;
        const long made = BenchAllocations::count.load(std::memory_order_relaxed) - before;
        figures.frames.push_back(seconds);
        figures.allocations += made;
        figures.allocatingFrames += made > 0;
        state.SetIterationTime(seconds);
    }
    mover->EndGrab(frame->hand);
    Report(state, state.range(0) ? "mover_with_client" : "mover", figures, 0.1);
}
BENCHMARK(MeshMoverFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

// The review tool's frame while the trigger paints on the reviewed tag, the tip moving 2 mm a
// frame; the frame's immediate geometry is emptied between frames, as drawing does.
void ReviewPaintFrame(benchmark::State& state)
{
    MeshToolsFrame* const frame = SharedOrSkip<MeshToolsFrame>(
        state, "no headless OpenGL context or the project did not open");
    if (!frame)
        return;
    frame->host.client = nullptr;
    std::shared_ptr<Tool> tool = frame->Select("MeshReviewTool");
    MeshReviewToolLogic* logic = FindIn<MeshReviewToolLogic>(tool);
    if (!logic)
        return state.SkipWithError("no review logic in the shipped tool");
    MeshSet& set = *frame->project->GetMeshSetPtr();
    set.SetMeshReviewMode(true);
    if (!set.GetMeshReviewMode() || !set.GetReviewedTag())
        return state.SkipWithError("the review did not begin");
    frame->hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
    logic->OnButtonPress(frame->hand, nullptr, Qe::VR::IController::Trigger);
    MeshReviewPointManager& points = *frame->project->GetMeshReviewPointManager();
    const size_t markersBefore = points.GetPoints(set.GetReviewedTag()).size();
    Figures figures;
    figures.frames.reserve(size_t(state.max_iterations));
    float x = 0.0f;
    // Every allocation of the frames counts, on any thread.
    const BenchAllocations::Scope counted;
    for (auto _ : state)
    {
        x += 0.002f;
        frame->hand->SetPosition(glm::vec3(0.2f + std::fmod(x, 0.4f), 0.3f, 1.1f));
        const long before = BenchAllocations::count.load(std::memory_order_relaxed);
        const double start = ThreadSeconds();
        logic->Update(1.0f / 90.0f);
        const double seconds = ThreadSeconds() - start;
        const long made = BenchAllocations::count.load(std::memory_order_relaxed) - before;
        frame->renderer.Clear(false);
        figures.frames.push_back(seconds);
        figures.allocations += made;
        figures.allocatingFrames += made > 0;
        state.SetIterationTime(seconds);
    }
    logic->OnButtonUnpress(frame->hand, nullptr, Qe::VR::IController::Trigger);
    const size_t markers = points.GetPoints(set.GetReviewedTag()).size() - markersBefore;
    Print("review_markers_painted", double(markers), "markers");
    state.counters["markers"] = double(markers);
    Report(state, "review_paint", figures, 0.2);
}
BENCHMARK(ReviewPaintFrame)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
} // namespace
