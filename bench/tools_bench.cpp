// The tool modules' per-frame costs: one update of the touch-pad dial (with the allocations
// it makes, which must be none), the coordinate reader's update and drawing with its screen
// for one hand, and the registration of the tool modules with the tool chain's start on the
// shipped tool document (no GL context, so no controller models).
#include "BenchCamera.h"
#include "BenchFolders.h"
#include "BenchGLContext.h"
#include "CountedAllocations.h"
#include "SharedSetup.h"
#include "materialmanager/MaterialFactory.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/PlainController.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/coordinatetool/CoordinateReaderScene.h"
#include "toolchain/tools/coordinatetool/CoordinateTool.h"
#include "toolchain/tools/coordinatetool/CoordinateToolServices.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <pugixml.hpp>

namespace
{
// A thumb circling on the pad.
class CirclingPad : public Qe::VR::PlainController
{
public:
    CirclingPad() : PlainController("pad") { axes.assign(1, Axis(0.9f, 0.0f)); }
    const std::vector<Axis>& GetAxes() override { return axes; }
    void TriggerHaptic(float, int32_t) override { ++pulses; }
    std::vector<Axis> axes;
    long pulses = 0;
};

void BM_TouchpadDialUpdate(benchmark::State& state)
{
    auto pad = std::make_shared<CirclingPad>();
    const Qe::VR::IControllerPtr controller = pad;
    TouchpadDial dial;
    dial.SetStepCount(25);
    dial.SetWrap(true);
    long steps = 0;
    dial.SetStepCallback([&] { ++steps; });
    dial.BeginTouch({0.9f, 0.0f});
    // The thumb's positions around the pad, made beforehand.
    std::vector<Qe::VR::IController::Axis> circle;
    for (int i = 0; i < 128; ++i)
        circle.emplace_back(0.9f * std::cos(0.05f * float(i)), 0.9f * std::sin(0.05f * float(i)));
    size_t at = 0;
    const BenchAllocations::Scope counted;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        pad->axes[0] = circle[at++ & 127];
        dial.Update(controller, 1.0f / 90.0f);
        benchmark::DoNotOptimize(dial.GetStepIndex());
    }
    state.counters["allocations_per_update"] =
        double(BenchAllocations::count.load() - before) / double(state.iterations());
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_TouchpadDialUpdate);

// Registration of the tool modules and the tool chain's start on the shipped document,
// before any GL context exists.
void BM_RegisterAndInitShippedDocument(benchmark::State& state)
{
    const std::string document =
        ReadText(std::filesystem::path(VE_PROJECT_DIR) / "data/Toolchain.xml");
    NullToolchainHost host;
    for (auto _ : state)
    {
        RegisterCoordinateTool();
        auto toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(document, "Toolchain.xml");
        benchmark::DoNotOptimize(toolchain->GetToolFactory().GetToolList().size());
    }
}
BENCHMARK(BM_RegisterAndInitShippedDocument)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The application as the reader sees it: a current project, the virtual display in use.
class ReaderHost : public NullToolchainHost, public CoordinateToolServices
{
public:
    VoxelProject* GetCurrentProject() const override { return project; }
    BaseProject* GetProject() const override { return project; }
    ToolModuleServices* GetToolServices() const override { return const_cast<ReaderHost*>(this); }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return materials; }
    bool ShouldUseVirtualDisplay() const override { return true; }
    VoxelProject* project = nullptr;
    Qe::IMaterialFactory* materials = nullptr;
};

// One hand holding the coordinate tool of the shipped document, its model loaded, drawing
// into a target of its own.
struct ReaderFrame
{
    ReaderFrame()
    {
        ready = MakeContext();
        if (!ready)
            return;
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_PROJECT_DIR) + "/data");
        Qe::FileSystem::AddResourcesSearchPath(std::string(VE_GENERATED_DATA_DIR));
        ShaderCache::Instance().SetPath("shaders/");
        TextEngine& text = TextEngine::Instance();
        LoadFontStyleFile(text);
        text.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        RegisterCoordinateTool();
        materials.LoadMaterialList();
        host.project = &project;
        host.materials = &materials;
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(
            ReadText(std::filesystem::path(VE_PROJECT_DIR) / "data/Toolchain.xml"),
            "Toolchain.xml");
        hand->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        toolchain->OnControllersChanged({hand}, nullptr, hand);
        tool = toolchain->SelectPrimaryTool("CoordinateTool");
        if (!tool || !tool->GetScene())
        {
            ready = false;
            return;
        }
        tool->SetController(hand);
        tool->PrepareScene();
        scene = tool->GetScene();
        target.Init(256, 256, true, false, true, false);
        PlaceCamera(camera, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, -0.5f, 1.3f),
                    glm::vec3(0.2f, 0.3f, 1.1f), 70.0f, 1.0f, 0.05f, 50.0f);
    }
    // The hand moves a little every frame, so the screen's digits change now and then.
    void Move()
    {
        t += 0.01f;
        hand->SetPosition(glm::vec3(0.2f + 0.05f * std::sin(t), 0.3f, 1.1f));
        target.Bind();
        OpenGL::Get().Viewport(0, 0, 256, 256);
    }
    bool ready = false;
    MaterialFactory materials;
    VoxelProject project{nullptr};
    ReaderHost host;
    std::shared_ptr<Toolchain> toolchain;
    std::shared_ptr<Qe::VR::PlainController> hand =
        std::make_shared<Qe::VR::PlainController>("right");
    std::shared_ptr<Tool> tool;
    DefaultToolScene* scene = nullptr;
    Qe::FBO target;
    Qe::Camera camera;
    RenderQueue queue;
    float t = 0.0f;
};

// 0 the update and the drawing, 1 the update alone, 2 the drawing alone, 3 the screen pass
// alone (the rest of the drawing is the controller model every tool's scene draws).
void BM_CoordinateReaderFrame(benchmark::State& state)
{
    ReaderFrame* const frame =
        SharedOrSkip<ReaderFrame>(state, "no headless OpenGL context or no coordinate tool");
    if (!frame)
        return;
    const int64_t part = state.range(0);
    for (auto _ : state)
    {
        frame->Move();
        if (part == 3)
        {
            auto* reader = static_cast<CoordinateReaderScene*>(frame->scene);
            reader->GetTabletScreen().DrawOnNode(reader->GetDisplayNode(), &frame->camera);
            continue;
        }
        if (part != 2)
            frame->scene->Update(1.0f / 90.0f);
        if (part != 1)
            frame->scene->Draw(frame->queue, &frame->camera);
    }
    OpenGL::Get().Finish();
}
BENCHMARK(BM_CoordinateReaderFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
} // namespace
