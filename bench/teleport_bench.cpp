// One frame of a teleport aim: the path from the controller to the floor, the chair snap
// over a room's seating, the colour, the target cross and the walking area's outline and
// grid of crosses (3 m by 3 m) into a geometry renderer, on the main thread. The room is the
// one the build authors, loaded on a headless context.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/locomotion/LocomotionServices.h"
#include "toolchain/tools/locomotion/TeleportComponent.h"
#include "vrroom/RoomManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
using Clock = std::chrono::steady_clock;

class AimHost : public NullToolchainHost, public LocomotionServices
{
public:
    GeometryRenderer* GetGeometryRenderer() const override { return &renderer; }
    ToolModuleServices* GetToolServices() const override { return const_cast<AimHost*>(this); }
    RoomManager* GetRoom() const override { return &room; }
    BaseProject* GetProject() const override { return nullptr; }
    VoxelProject* GetAttachedProject() const override { return nullptr; }
    int32_t GetVRSelectorState() const override { return 3; }

    mutable GeometryRenderer renderer;
    mutable RoomManager room;
};

void TeleportAimFrame(benchmark::State& state)
{
    BenchEngineSetup setup("teleport");
    if (!setup.ok)
    {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    AimHost host;
    // Eight chairs around the conference table, in the walking area of the room model.
    host.room.Init(nullptr);
    host.room.SetTableSeating(1);
    host.room.SetChairCount(8);
    host.room.Update(0.0f);
    Tool tool(&host, "bench");
    auto controller = std::make_shared<Qe::VR::IController>("hand", 1);
    controller->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
    controller->SetOrientation(
        glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
    tool.SetController(controller);
    TeleportComponent* teleport = tool.AddComponent<TeleportComponent>();
    teleport->Press();
    double best = 1e9;
    size_t vertices = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        teleport->Update(0.011f);
        const double seconds = Seconds(start);
        vertices = host.renderer.GetVertices().size();
        host.renderer.Clear(false);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    Print("vertices", double(vertices), "count");
    Print("teleport_aim_ms", best * 1e3, "ms");
}
} // namespace

BENCHMARK(TeleportAimFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
