// The controller button labels on the software renderer: one template label rendered from the
// shipped template (ms), and a frame of both hands' labels and icons of an Oculus headset
// after each tool's first frame, with the textures created per frame counted (the per-hand
// caches, the label factory and the held icons should make it zero).
#include "BenchGLContext.h"
#include "SharedSetup.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/TypeOnlyVR.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/toolfactory/ControllerButtonLabels.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <map>
#include <memory>

namespace
{
// Every texture name the engine asks the driver for passes here.
PFNGLGENTEXTURESPROC g_genTextures = nullptr;
int64_t g_texturesCreated = 0;
void APIENTRY CountingGenTextures(GLsizei n, GLuint* names)
{
    g_texturesCreated += n;
    g_genTextures(n, names);
}

// An Oculus session on the OpenVR runtime: the application's renderer, label textures
// cached by text as the label factory does.
class LabelHost : public NullToolchainHost
{
public:
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return const_cast<GeometryRenderer*>(&renderer);
    }
    Qe::VR::IVR* GetVR() const override { return const_cast<Qe::VR::TypeOnlyVR*>(&vr); }
    int32_t GetVRSelectorState() const override { return 3; }
    Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4&, const glm::vec4&,
                                   int32_t, const glm::ivec2&) override
    {
        Qe::TexturePtr& texture = labels[text];
        if (!texture)
            texture = Qe::Texture::Create();
        return texture;
    }
    GeometryRenderer renderer;
    Qe::VR::TypeOnlyVR vr; // an Oculus headset
    std::map<std::string, Qe::TexturePtr> labels;
};

struct Scene
{
    Scene()
    {
        ready = MakeContext();
        if (!ready)
            return;
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        TextEngine& text = TextEngine::Instance();
        LoadFontStyleFile(text);
        text.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        GUILoader::Instance().SetGuiFolder("Menus/");
        labels = std::make_unique<ControllerButtonLabels>(&host);
        labels->Load();
        primary.SetPrimary(true);
        right->SetIsRight(true);
        auto& gl = OpenGL::Get();
        g_genTextures = gl.GenTextures;
        gl.GenTextures = &CountingGenTextures;
    }
    bool ready = false;
    LabelHost host;
    std::unique_ptr<ControllerButtonLabels> labels;
    Tool primary{&host, "transformTool"};
    Tool secondary{&host, "transformTool"};
    std::shared_ptr<Qe::VR::PlainController> left =
        std::make_shared<Qe::VR::PlainController>("left");
    std::shared_ptr<Qe::VR::PlainController> right =
        std::make_shared<Qe::VR::PlainController>("right");
};

void BM_TemplateLabelRender(benchmark::State& state)
{
    Scene* const scene = SharedOrSkip<Scene>(state, "no headless OpenGL context");
    if (!scene)
        return;
    for (auto _ : state)
    {
        Qe::TexturePtr texture = scene->labels->RenderTemplateLabel("Pull", "Grab and move", true);
        OpenGL::Get().Finish();
        benchmark::DoNotOptimize(texture.get());
    }
}
BENCHMARK(BM_TemplateLabelRender)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LabelFrameAfterFirst(benchmark::State& state)
{
    Scene* const scene = SharedOrSkip<Scene>(state, "no headless OpenGL context");
    if (!scene)
        return;
    const auto frame = [&]
    {
        scene->host.renderer.Clear(false);
        scene->labels->Update(scene->right, &scene->primary);
        scene->labels->Update(scene->left, &scene->secondary);
    };
    frame(); // each tool's first frame renders its labels
    OpenGL::Get().Finish();
    const int64_t before = g_texturesCreated;
    int64_t frames = 0;
    for (auto _ : state)
    {
        frame();
        ++frames;
    }
    state.counters["textures_per_frame"] =
        frames ? double(g_texturesCreated - before) / double(frames) : 0.0;
    state.counters["rounded_vertices"] = double(scene->host.renderer.GetRoundedBillboards().size());
}
BENCHMARK(BM_LabelFrameAfterFirst)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
} // namespace
