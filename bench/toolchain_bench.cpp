// The tool chain's cost per frame for two hands holding the transform tool of the shipped
// document (components updated, controller models drawn with the highlight) against the
// same frame without tools, and the reading of a tool document of 30 tools.
#include "BenchCamera.h"
#include "BenchEngineSetup.h"
#include "BenchFolders.h"
#include "SharedSetup.h"
#include "materialmanager/MaterialFactory.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/PlainController.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/components/DefaultToolScene.h"
#include "veapplication/ToolModules.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace
{
// A headset session as the tools see it: the virtual display in use, hands of an Oculus back
// end, the application's renderer and materials.
class HeadsetHost : public NullToolchainHost
{
public:
    Qe::IMaterialFactory* GetMaterialFactory() const override { return materials; }
    bool ShouldUseVirtualDisplay() const override { return true; }
    void SetTool(int hand, const std::string& name) override
    {
        if (std::shared_ptr<Toolchain> tools = toolchain.lock())
            hand ? tools->SelectPrimaryTool(name) : tools->SelectSecondaryTool(name);
    }
    std::weak_ptr<Toolchain> toolchain;
    Qe::IMaterialFactory* materials = nullptr;
};

struct Frame
{
    Frame()
    {
        if (!ready)
            return;
        RegisterToolModules();
        materials.LoadMaterialList();
        host.materials = &materials;
        toolchain = std::make_shared<Toolchain>(&host);
        host.toolchain = toolchain;
        toolchain->InitFromText(
            ReadText(std::filesystem::path(VE_PROJECT_DIR) / "data/Toolchain.xml"),
            "Toolchain.xml");
        left->SetPosition(glm::vec3(-0.2f, 0.3f, 1.1f));
        right->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
        toolchain->OnControllersChanged({left, right}, left, right);
        target.Init(256, 256, true, false, true, false);
        PlaceCamera(camera, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, -0.5f, 1.3f),
                    glm::vec3(0.0f, 0.3f, 1.1f), 70.0f, 1.0f, 0.05f, 50.0f);
        for (bool primary : {true, false})
            toolchain->GetActiveTool(primary)->GetScene()->SetHighlighted(true);
    }
    void Begin()
    {
        target.Bind();
        auto& gl = OpenGL::Get();
        gl.Viewport(0, 0, 256, 256);
        gl.ClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The context, data folders, shader and texture folders (the controllers' models ask for
    // their textures) and settings every scene benchmark starts from.
    BenchEngineSetup resources{"toolchain"};
    bool& ready = resources.ok;
    MaterialFactory materials;
    HeadsetHost host;
    std::shared_ptr<Toolchain> toolchain;
    std::shared_ptr<Qe::VR::PlainController> left =
        std::make_shared<Qe::VR::PlainController>("left");
    std::shared_ptr<Qe::VR::PlainController> right =
        std::make_shared<Qe::VR::PlainController>("right");
    Qe::FBO target;
    Qe::Camera camera;
};

// 30 tools of six components each, the scene with its controller description, read before
// any GL context exists, so without model loads (registered first, it runs first).
std::string ThirtyTools()
{
    // The tools' classes, as the application enters them before reading its document.
    RegisterToolModules();
    const std::string shipped =
        ReadText(std::filesystem::path(VE_PROJECT_DIR) / "data/Toolchain.xml");
    const size_t begin = shipped.find("<tool name=\"transformTool\"");
    const size_t end = shipped.find("</tool>", begin) + 7;
    const std::string tool = shipped.substr(begin, end - begin);
    std::string document = "<tools>\n";
    for (int i = 0; i < 30; ++i)
    {
        std::string copy = tool;
        copy.replace(copy.find("transformTool"), 13, "tool" + std::to_string(i));
        document += copy + "\n";
    }
    return document + "</tools>\n";
}

void BM_InitThirtyToolDocument(benchmark::State& state)
{
    const std::string document = ThirtyTools();
    NullToolchainHost host;
    for (auto _ : state)
    {
        auto toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(document, "Toolchain.xml");
        benchmark::DoNotOptimize(toolchain->GetToolFactory().GetToolList().size());
    }
}
BENCHMARK(BM_InitThirtyToolDocument)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FrameWithoutTools(benchmark::State& state)
{
    Frame* const frame = SharedOrSkip<Frame>(state, "no headless OpenGL context");
    if (!frame)
        return;
    for (auto _ : state)
    {
        frame->Begin();
        OpenGL::Get().Finish();
    }
}
BENCHMARK(BM_FrameWithoutTools)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_FrameWithTwoHandsOfTools(benchmark::State& state)
{
    Frame* const frame = SharedOrSkip<Frame>(state, "no headless OpenGL context");
    if (!frame)
        return;
    for (auto _ : state)
    {
        frame->Begin();
        frame->toolchain->Update(0.011f);
        frame->toolchain->Draw(&frame->camera);
        OpenGL::Get().Finish();
    }
}
BENCHMARK(BM_FrameWithTwoHandsOfTools)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

namespace
{
// The parts: the updates alone (the tools' own work), and the drawing without the highlight.
void BM_UpdateTwoHands(benchmark::State& state)
{
    Frame* const frame = SharedOrSkip<Frame>(state, "no headless OpenGL context");
    if (!frame)
        return;
    for (auto _ : state)
        frame->toolchain->Update(0.011f);
}
BENCHMARK(BM_UpdateTwoHands)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_DrawTwoHandsWithoutHighlight(benchmark::State& state)
{
    Frame* const frame = SharedOrSkip<Frame>(state, "no headless OpenGL context");
    if (!frame)
        return;
    for (bool primary : {true, false})
        frame->toolchain->GetActiveTool(primary)->GetScene()->SetHighlighted(false);
    for (auto _ : state)
    {
        frame->Begin();
        frame->toolchain->Draw(&frame->camera);
        OpenGL::Get().Finish();
    }
    for (bool primary : {true, false})
        frame->toolchain->GetActiveTool(primary)->GetScene()->SetHighlighted(true);
}
BENCHMARK(BM_DrawTwoHandsWithoutHighlight)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
} // namespace
