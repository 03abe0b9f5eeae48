// The tablet in a headset: its GUI pass per frame (the histogram tab rendered into its
// 780 x 520 target), and 1,000 whiteboard segments drawn by the compute program, once over
// each segment's box and once over the whole board per segment, beside a NumPy raster of
// the same segments (ratios printed).
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "PeerResults.h"
#include "guiactors/GuiActors.h"
#include "interactiveobject/ObjectScene.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "statesync/RecordLists.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/TabletServices.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

class TabletTestAccess
{
public:
    static void Draw(Tablet& tablet, const WhiteboardStroke& stroke, bool wholeBoard)
    {
        tablet.m_wholeBoardPasses = wholeBoard;
        tablet.DrawStroke(stroke);
        tablet.m_wholeBoardPasses = false;
    }
};

namespace
{
class BenchServices : public TabletServices
{
public:
    Qe::EventManager* GetEventManager() const override { return &events; }
    ObjectScene* GetObjectScene() const override { return &scene; }
    Qe::Camera* GetCamera() const override { return nullptr; }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return nullptr; }
    Qe::VRWorldTransform* GetVRWorldTransform() const override { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const override { return nullptr; }
    StateSync::WorldState* GetWorldState() const override { return nullptr; }
    int GetTabletChannelCount() const override { return 2; }
    glm::ivec2 GetTabletColocChannels() const override { return {0, 1}; }
    void SetTabletColocChannel(int, int) override {}
    void CalculateTabletColoc() override {}
    void ResetRoomDisplayForTablet() override {}
    void ShowOnRoomDisplay(const Raster&) override {}

    mutable Qe::EventManager events;
    mutable ObjectScene scene;
};

struct Rig
{
    Rig()
    {
        if (!setup.ok)
            return;
        GUILoader::Instance().SetGuiFolder("Menus/");
        RegisterGuiActors();
        tablet = std::make_unique<Tablet>(&services);
        tablet->Init(glm::ivec2(780, 520), glm::ivec2(72, 72));
        ok = tablet->GetBoardSize().x > 0;
    }
    ~Rig() { tablet.reset(); }

    BenchEngineSetup setup{"tablet"};
    bool ok = false;
    BenchServices services;
    std::unique_ptr<Tablet> tablet;
};

// Held by the thread: made after the GUI's per-thread listener sets (the tablet's document
// registers in them while the rig is made), it goes before them at exit.
Rig& TheRig()
{
    thread_local std::unique_ptr<Rig> rig(new Rig);
    return *rig;
}

// 1,000 strokes of a hand's drawing: segments of up to 24 pixels, radius 1 to 3.
std::vector<WhiteboardStroke> Segments(const glm::ivec2& board)
{
    std::vector<WhiteboardStroke> out;
    uint32_t seed = 12345u;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    glm::ivec2 at(board / 2);
    for (int i = 0; i < 1000; ++i)
    {
        WhiteboardStroke s;
        s.point1 = at;
        const glm::ivec2 step(int(next() % 49) - 24, int(next() % 49) - 24);
        at = glm::clamp(at + step, glm::ivec2(0), board - 1);
        s.point2 = at;
        s.color = glm::ivec4(40, 120, 220, 255);
        s.radius = 1.0f + float(next() % 3);
        out.push_back(s);
    }
    return out;
}

const char* const kNumpyPeer = R"PY(
import sys, time
import numpy as np
w, h = int(sys.argv[2]), int(sys.argv[3])
rows = np.loadtxt(sys.argv[1], ndmin=2)
board = np.full((h, w, 4), 255, dtype=np.uint8)
start = time.perf_counter()
for x1, y1, x2, y2, r, cr, cg, cb, ca in rows:
    reach = int(np.ceil(r))
    x0, x9 = int(max(min(x1, x2) - reach, 0)), int(min(max(x1, x2) + reach, w - 1))
    y0, y9 = int(max(min(y1, y2) - reach, 0)), int(min(max(y1, y2) + reach, h - 1))
    if x0 > x9 or y0 > y9:
        continue
    ys, xs = np.mgrid[y0:y9 + 1, x0:x9 + 1].astype(np.float32)
    ax, ay = x2 - x1, y2 - y1
    l2 = ax * ax + ay * ay
    t = np.clip(((xs - x1) * ax + (ys - y1) * ay) / l2, 0, 1) if l2 > 0 else 0.0
    dx, dy = xs - (x1 + t * ax), ys - (y1 + t * ay)
    inside = dx * dx + dy * dy <= r * r
    board[y0:y9 + 1, x0:x9 + 1][inside] = (cr, cg, cb, ca)
print("numpy_s: %.9f" % (time.perf_counter() - start))
)PY";

void BM_TabletPreDrawGUI(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    rig.tablet->SetOpen(true);
    std::vector<glm::vec4> bins(256);
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = glm::vec4(float(i % 17) / 17.0f, float(i % 29) / 29.0f, 0.0f, 0.0f);
    rig.tablet->SetHistogram(bins, glm::mat4(1.0f));
    rig.tablet->SetPorosity(0.25f);
    auto& gl = OpenGL::Get();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        rig.tablet->Update(0.011f);
        rig.tablet->PreDrawGUI();
        gl.Finish();
        ++frames;
    }
    const double ms = Seconds(start) * 1000.0 / double(frames);
    state.counters["ms_per_frame"] = ms;
    Print("tablet Update + PreDrawGUI (histogram tab)", ms, "ms per frame");
    rig.tablet->SetOpen(false);
}
BENCHMARK(BM_TabletPreDrawGUI)->Unit(benchmark::kMillisecond);

void BM_WhiteboardSegments(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const glm::ivec2 board = rig.tablet->GetBoardSize();
    const std::vector<WhiteboardStroke> segments = Segments(board);
    auto& gl = OpenGL::Get();
    auto timed = [&](bool wholeBoard)
    {
        rig.tablet->ClearWhiteboard();
        gl.Finish();
        const auto start = std::chrono::steady_clock::now();
        for (const WhiteboardStroke& s : segments)
            TabletTestAccess::Draw(*rig.tablet, s, wholeBoard);
        gl.Finish();
        return Seconds(start);
    };
    double box = 0.0, whole = 0.0;
    for (auto _ : state)
    {
        box = timed(false);
        whole = timed(true);
        state.SetIterationTime(box);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ve-tablet-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream rows(dir / "segments.txt");
        for (const WhiteboardStroke& s : segments)
            rows << s.point1.x << ' ' << s.point1.y << ' ' << s.point2.x << ' ' << s.point2.y << ' '
                 << s.radius << ' ' << s.color.r << ' ' << s.color.g << ' ' << s.color.b << ' '
                 << s.color.a << '\n';
    }
    bool ok = false;
    const auto peer = RunPythonPeer(
        dir, "peer_whiteboard.py", kNumpyPeer,
        {(dir / "segments.txt").string(), std::to_string(board.x), std::to_string(board.y)}, ok);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    Print("whiteboard 1000 segments, box dispatches", box * 1e3, "ms");
    Print("whiteboard 1000 segments, whole-board dispatches", whole * 1e3, "ms");
    Print("ratio_whole_board_to_box", whole / box, "x");
    if (!ok || peer.count("numpy_s") == 0)
    {
        state.SkipWithError("the NumPy peer failed (python3-numpy missing?)");
        return;
    }
    Print("numpy raster of the same segments", peer.at("numpy_s") * 1e3, "ms");
    Print("ratio_numpy_time_to_ours", peer.at("numpy_s") / box, "x");
}
BENCHMARK(BM_WhiteboardSegments)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
