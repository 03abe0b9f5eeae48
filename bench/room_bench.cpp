// One frame of the meeting room: its update (the shared settings, the fade of the lights
// while a project is open, the TV's text frame and the seating of 13 chairs) and the chairs'
// instanced drawing, on a headless context with the room models the build authors.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"

#include "configsettings/ConfigManager.h"
#include "materialmanager/MaterialFactory.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "statesync/WorldState.h"
#include "vrroom/RoomManager.h"
#include "vrroom/RoomServices.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

class BenchRoomServices : public RoomServices
{
public:
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    int GetClientState() const override { return 0; }
    int GetNarrationState() const override { return 0; }
    bool HasOpenProject() const override { return project; }
    bool IsCapturing() const override { return false; }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return factory; }
    const Qe::Camera* GetCamera() const override { return &camera; }
    GeometryRenderer* GetGeometryRenderer() const override { return nullptr; }
    glm::vec4 GetColorVariable(const std::string&) const override { return glm::vec4(1.0f); }
    void ShowProgressBar(bool) override {}
    void SetProgress(float) override {}
    RoomManager* GetRoom() const override { return nullptr; }

    StateSync::WorldState world;
    Qe::IMaterialFactory* factory = nullptr;
    Qe::Camera camera;
    bool project = false;
};

void RoomFrame(benchmark::State& state)
{
    BenchEngineSetup setup("room");
    if (!setup.ok)
    {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    TextEngine& text = TextEngine::Instance();
    LoadFontStyleFile(text);
    text.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
    MaterialFactory factory;
    factory.LoadMaterialList();
    BenchRoomServices services;
    services.world.Reset();
    services.factory = &factory;
    ConfigManager::SetBoolVariable("useAutoRoomBrightness", true);
    RoomManager room;
    room.Init(&services);
    room.SetTableSeating(1);
    room.SetChairCount(13);
    double update = 1e9, draw = 1e9;
    int frame = 0;
    RenderQueue queue;
    for (auto _ : state)
    {
        // The lights fade down and up again, so that most frames recolour the room.
        services.project = (frame++ / 200) % 2 == 0;
        room.PushTextline("<b>Connected to Veltrin Server:</b>");
        auto start = Clock::now();
        room.Update(0.011f);
        const double updated = Seconds(start);
        start = Clock::now();
        room.RenderNodes(queue);
        const double drawn = Seconds(start);
        update = std::min(update, updated);
        draw = std::min(draw, drawn);
        state.SetIterationTime(updated + drawn);
    }
    Print("room_update_ms", update * 1e3, "ms");
    Print("chairs_draw_ms", draw * 1e3, "ms");
    text.Free();
}
} // namespace

BENCHMARK(RoomFrame)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
