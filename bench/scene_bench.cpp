// The render queue drawing 10,000 proxies (small cubes with their own flat-colour material)
// into a 1280 x 720 target on the software renderer: frames per second.
#include "BenchCamera.h"
#include "BenchGLContext.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/Mesh.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <pugixml.hpp>

namespace
{
std::shared_ptr<Mesh> Cube()
{
    auto mesh = std::make_shared<Mesh>();
    mesh->m_verticesCount = 8;
    mesh->m_vertexStride = 16;
    mesh->m_positionOffset = 0;
    mesh->m_normalOffset = 12;
    mesh->m_rawVertices = std::make_unique<uint8_t[]>(8 * 16);
    for (int i = 0; i < 8; ++i)
    {
        const float p[3] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        const int8_t n[4] = {int8_t(p[0] * 146), int8_t(p[1] * 146), int8_t(p[2] * 146), 0};
        std::memcpy(mesh->m_rawVertices.get() + 16 * i, p, 12);
        std::memcpy(mesh->m_rawVertices.get() + 16 * i + 12, n, 4);
    }
    const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->m_indicesCount = 36;
    mesh->m_rawShortIndices = std::make_unique<uint16_t[]>(36);
    std::memcpy(mesh->m_rawShortIndices.get(), faces, sizeof faces);
    mesh->PushToVideoMemory(true, false);
    return mesh;
}

void BM_RenderQueue10000Proxies(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no OpenGL 4.5 compatibility context (EGL surfaceless)");
        return;
    }
    Qe::FileSystem::AddResourcesSearchPath(std::string(VE_PROJECT_DIR) + "/data");
    ShaderCache::Instance().SetPath("shaders/");
    pugi::xml_document materials;
    materials.load_file(VE_PROJECT_DIR "/data/Materials.xml");
    MaterialTemplatePtr flat;
    for (const pugi::xml_node& m : materials.child("materials").children("material"))
    {
        if (std::string(m.attribute("name").as_string()) == "LitColor")
            flat = MaterialRegistry::Instance().LoadTemplate(m);
    }
    Qe::FBO target;
    if (!flat || target.Init(1280, 720, true, false, true, false) != 0)
    {
        state.SkipWithError("materials or target unavailable");
        return;
    }
    auto& gl = OpenGL::Get();
    target.Bind();
    gl.Viewport(0, 0, 1280, 720);
    gl.Enable(GL_DEPTH_TEST);

    SceneNode root("root", false);
    const std::shared_ptr<Mesh> cube = Cube();
    for (int i = 0; i < 10000; ++i)
    {
        auto* node = new SceneNode("cube", &root);
        node->m_localMatrices[0] =
            glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(float(i % 100) - 49.5f,
                                                                 float(i / 100) - 49.5f, -60.0f)),
                       glm::vec3(0.8f));
        RenderProxy proxy;
        proxy.SetMesh(cube);
        proxy.SetMaterial(flat->CreateInstance("cube"));
        proxy.SetColor(glm::vec4(float(i % 7) / 7.0f, float(i % 11) / 11.0f, 0.6f, 1.0f));
        node->m_renderProxies.push_back(proxy);
        root.AddChild(node);
    }
    Qe::Camera camera;
    PlaceCamera(camera, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f),
                80.0f, 1280.0f / 720.0f, 0.1f, 200.0f);

    RenderQueue queue;
    for (auto _ : state)
    {
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        queue.Add(&root);
        queue.Draw(&camera);
        gl.Finish();
        Qe::Shader::ResetCurrentProgram();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["proxies"] = 10000;
}
BENCHMARK(BM_RenderQueue10000Proxies)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
} // namespace
