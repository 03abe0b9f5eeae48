// The avatars: loading a 5 MB binary glTF as the manager's pool task does (parse and the
// whole-model check) beside tinygltf's bare LoadBinaryFromMemory of the same bytes (the
// ratio is the check's price), the per-frame follow of 31 announced slots, and 31 avatars
// drawn per frame on the software rasteriser.
#include "BenchCamera.h"
#include "BenchFigures.h"
#include "BenchGLContext.h"
#include "support/AvatarModels.h"

#include "avatarmanager/AvatarManager.h"
#include "avatarmanager/AvatarModel.h"
#include "avatarmanager/AvatarServices.h"
#include "configsettings/ConfigManager.h"
#include "online/http/Service.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
// About 5 MB: a head of 52,000 vertices with its seven morph targets.
const std::string& LargeGlb()
{
    static const std::string bytes = []
    {
        tinygltf::Model model = AvatarTest::HeadModel();
        const size_t vertices = 52000;
        tinygltf::Buffer& buffer = model.buffers[0];
        buffer.data.clear();
        std::vector<float> positions;
        for (size_t v = 0; v < vertices; ++v)
            positions.insert(positions.end(),
                             {float(v % 228) * 0.001f, float(v / 228) * 0.001f, 0.0f});
        AvatarTest::AppendFloats(buffer.data, positions);
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v + 2 < vertices; ++v)
            indices.insert(indices.end(), {v, v + 1, v + 2});
        const size_t indicesAt = buffer.data.size();
        buffer.data.resize(indicesAt + indices.size() * 4);
        std::memcpy(buffer.data.data() + indicesAt, indices.data(), indices.size() * 4);
        const size_t targetsAt = buffer.data.size();
        for (int t = 0; t < 7; ++t)
            AvatarTest::AppendFloats(buffer.data,
                                     std::vector<float>(vertices * 3, t == 0 ? -0.01f : 0.0f));
        model.bufferViews[0].byteLength = vertices * 12;
        model.bufferViews[1].byteOffset = indicesAt;
        model.bufferViews[1].byteLength = indices.size() * 4;
        model.accessors[0].count = vertices;
        model.accessors[0].minValues = {0, 0, 0};
        model.accessors[0].maxValues = {0.228, 0.228, 0};
        model.accessors[1].count = indices.size();
        model.accessors[1].componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        for (int t = 0; t < 7; ++t)
        {
            model.bufferViews[size_t(2 + t)].byteOffset = targetsAt + size_t(t) * vertices * 12;
            model.bufferViews[size_t(2 + t)].byteLength = vertices * 12;
            model.accessors[size_t(2 + t)].count = vertices;
        }
        return AvatarTest::WriteGlb(model);
    }();
    return bytes;
}

void AvatarLoadChecked5MB(benchmark::State& state)
{
    const std::string& glb = LargeGlb();
    for (auto _ : state)
    {
        tinygltf::Model model;
        const Ve::Status status = Avatar::LoadAvatarModel(
            reinterpret_cast<const uint8_t*>(glb.data()), glb.size(), model);
        if (!status.IsOk())
            state.SkipWithError(status.Reason().c_str());
        benchmark::DoNotOptimize(model.accessors.data());
    }
    state.counters["MB"] = double(glb.size()) / 1e6;
}
BENCHMARK(AvatarLoadChecked5MB)->Unit(benchmark::kMillisecond);

void AvatarLoadBareTinygltf5MB(benchmark::State& state)
{
    const std::string& glb = LargeGlb();
    for (auto _ : state)
    {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        loader.LoadBinaryFromMemory(&model, &error, &warning,
                                    reinterpret_cast<const unsigned char*>(glb.data()),
                                    static_cast<unsigned int>(glb.size()));
        benchmark::DoNotOptimize(model.accessors.data());
    }
}
BENCHMARK(AvatarLoadBareTinygltf5MB)->Unit(benchmark::kMillisecond);

// Both loads of the same bytes in one run, alternating: the ratio of the checked load to the
// bare one.
void AvatarLoadRatio(benchmark::State& state)
{
    const std::string& glb = LargeGlb();
    const auto* bytes = reinterpret_cast<const uint8_t*>(glb.data());
    double checked = 0.0, bare = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        tinygltf::Model ours;
        (void)Avatar::LoadAvatarModel(bytes, glb.size(), ours);
        checked += Seconds(start);
        start = std::chrono::steady_clock::now();
        tinygltf::TinyGLTF loader;
        tinygltf::Model theirs;
        std::string error, warning;
        loader.LoadBinaryFromMemory(&theirs, &error, &warning, bytes,
                                    static_cast<unsigned int>(glb.size()));
        bare += Seconds(start);
    }
    state.counters["ratio"] = bare > 0.0 ? checked / bare : 0.0;
    Print("avatar load checked / bare tinygltf", bare > 0.0 ? checked / bare : 0.0, "x");
}
BENCHMARK(AvatarLoadRatio)->Unit(benchmark::kMillisecond);

class BenchServices : public AvatarServices
{
public:
    BenchServices() { world.Reset(); }
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    uint32_t GetClientSlots() const override { return 0xfffffffeu; }
    int GetLocalSlot() const override { return 0; }
    int GetNarrationState() const override { return 2; }
    WebUtils::Service& GetHttpService() override { return http; }
    StateSync::WorldState world;
    WebUtils::Service http;
};

// 31 participants announcing one cached avatar: the manager's state after they all show it.
struct Room
{
    Room()
    {
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
        ConfigManager::SetStringVariable("avatarHostAllowList", "127.0.0.1");
        const std::filesystem::path cached =
            Qe::FileSystem::GetAbsolutePath("avatars/k7.3.glb", Qe::Location::LocalAppData);
        std::filesystem::create_directories(cached.parent_path());
        std::ofstream(cached, std::ios::binary) << AvatarTest::WriteGlb(AvatarTest::HeadModel());
        StateSync::StringList urls(32, "http://127.0.0.1:9/m/k7.glb");
        urls[0].clear();
        StateSync::WorldStateFields::SetStringListField(services.world.m_sections,
                                                        StateSync::UserAvatarURLsSection, urls);
        for (size_t s = 0; s < 32; ++s)
            services.world.Set<uint8_t>(StateSync::WorldStateBlock::UserAvatarVersions + s, 3);
        avatars = std::make_unique<AvatarManager>(&services);
        for (int frame = 0; frame < 100 && !avatars->HasUserAvatar(31); ++frame)
        {
            services.world.m_changed = true;
            avatars->Update(0.011f);
            avatars->WaitForTasks();
        }
    }
    ~Room() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "avatar_bench_state";
    BenchServices services;
    std::unique_ptr<AvatarManager> avatars;
};

void AvatarUpdate31Slots(benchmark::State& state)
{
    static const bool context = MakeContext();
    if (!context)
        return state.SkipWithError("no OpenGL 4.5 context");
    Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
    ShaderCache::Instance().SetPath("shaders/");
    Room room;
    if (!room.avatars->HasUserAvatar(31))
        return state.SkipWithError("the avatars did not load");
    for (auto _ : state)
    {
        room.services.world.m_changed = true;
        room.avatars->Update(0.011f);
    }
}
BENCHMARK(AvatarUpdate31Slots)->Unit(benchmark::kMicrosecond);

void AvatarDraw31(benchmark::State& state)
{
    static const bool context = MakeContext();
    if (!context)
        return state.SkipWithError("no OpenGL 4.5 context");
    Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
    ShaderCache::Instance().SetPath("shaders/");
    Room room;
    Qe::FBO target;
    if (target.Init(1280, 720, true, false, true, true) != 0)
        return state.SkipWithError("no frame buffer");
    Qe::Camera camera;
    PlaceCamera(camera, glm::vec3(0, 1, 0), glm::vec3(0, 0, 3), glm::vec3(0), 60.0f,
                1280.0f / 720.0f, 0.1f, 100.0f);
    target.Bind();
    auto& gl = OpenGL::Get();
    gl.Viewport(0, 0, 1280, 720);
    for (auto _ : state)
    {
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int s = 1; s < 32; ++s)
        {
            const glm::mat4 head = glm::translate(
                glm::mat4(1.0f), glm::vec3(float(s % 8) * 0.3f - 1.0f, float(s / 8) * 0.3f, 0.0f));
            room.avatars->Draw(&camera, s, head, 0.3f, Avatar::Emotion(s % 6));
        }
        gl.Finish();
    }
    target.Unbind();
}
BENCHMARK(AvatarDraw31)->Unit(benchmark::kMillisecond);
} // namespace
