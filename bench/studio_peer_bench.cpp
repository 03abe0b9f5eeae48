// The presenter studio's costs: a project's cards listed from a store of 10,000 cards of
// 100 projects beside plyvel's prefix scan of the same store (python3-plyvel), the return
// of SaveCard with a full-HD picture, and the per-frame updates of the picture panels and
// the thumbnail arc.
#include "BenchFigures.h"
#include "PeerResults.h"
#include "foundation/voxels/raster/Raster.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "studio/CardManager.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"
#include "taskmanager/TaskManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int kProjects = 100;
constexpr int kCardsPerProject = 100;

std::string ProjectName(int p)
{
    return "project " + std::to_string(p);
}

fs::path MakeStore()
{
    const fs::path folder =
        fs::temp_directory_path() / ("studio-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    CardManager cards(nullptr, folder / "cards");
    for (int p = 0; p < kProjects; ++p)
        for (int c = 0; c < kCardsPerProject; ++c)
        {
            CardRecord card;
            card.m_projectName = ProjectName(p);
            card.m_title = "20261228120000";
            card.m_description = "No Description";
            card.m_shaderSettings = R"({"ActiveRenderer":1,"Renders":{}})";
            card.m_imageDataThumbnail = std::string(1200, 'A'); // a small PNG in base64
            card.m_hasPose = true;
            cards.SaveCardToDB(card.m_projectName, CardManager::NewCardId(), card);
        }
    return folder;
}

size_t ListEveryProject(CardManager& cards)
{
    size_t listed = 0;
    for (int p = 0; p < kProjects; ++p)
        listed += cards.GetProjectCards(ProjectName(p)).size();
    return listed;
}

// Both sides are timed the same two ways, best of five: over a store just opened (every
// block read and decompressed from the file) and over a store open for a while (blocks in
// LevelDB's default cache). Opening is never timed.
void BM_GetProjectCardsBesidePlyvel(benchmark::State& state)
{
    const fs::path folder = MakeStore();
    const fs::path script = folder / "peer.py";
    std::ofstream(script) << R"(import sys, time, plyvel
names = [("project %d" % p).encode() for p in range(100)]
def scan(db):
    start = time.perf_counter()
    count = 0
    for name in names:
        for key, value in db.iterator(prefix=name + b"::"):
            count += 1
    return time.perf_counter() - start, count
opened = None
for _ in range(5):
    db = plyvel.DB(sys.argv[1])
    seconds, count = scan(db)
    db.close()
    opened = seconds if opened is None else min(opened, seconds)
db = plyvel.DB(sys.argv[1])
warm = None
for _ in range(5):
    seconds, count = scan(db)
    warm = seconds if warm is None else min(warm, seconds)
db.close()
print("peer_cards: %d" % count)
print("peer_opened_s: %.9f" % opened)
print("peer_warm_s: %.9f" % warm)
)";
    bool allListed = true;
    double opened = 1e9;
    for (int i = 0; i < 5; ++i)
    {
        CardManager cards(nullptr, folder / "cards");
        const auto start = Clock::now();
        allListed = ListEveryProject(cards) == size_t(kProjects * kCardsPerProject) && allListed;
        opened = std::min(opened, Seconds(start));
    }
    double warm = 1e9;
    {
        CardManager cards(nullptr, folder / "cards");
        for (auto _ : state)
        {
            const auto start = Clock::now();
            allListed =
                ListEveryProject(cards) == size_t(kProjects * kCardsPerProject) && allListed;
            const double seconds = Seconds(start);
            warm = std::min(warm, seconds);
            state.SetIterationTime(seconds);
        }
    }
    if (!allListed)
        state.SkipWithError("not every card was listed");
    bool ok = false;
    const auto peer = RunPeer(
        "/usr/bin/python3 '" + script.string() + "' '" + (folder / "cards").string() + "'", ok);
    fs::remove_all(folder);
    if (!ok || !peer.count("peer_opened_s") || !peer.count("peer_warm_s"))
    {
        state.SkipWithError("the plyvel peer failed (python3-plyvel missing?)");
        return;
    }
    const double peerOpened = peer.at("peer_opened_s");
    const double peerWarm = peer.at("peer_warm_s");
    Print("project_cards_100x100_just_opened_ms", opened * 1e3, "ms");
    Print("plyvel_prefix_scan_100x100_just_opened_ms", peerOpened * 1e3, "ms");
    Print("project_cards_over_plyvel_just_opened", opened / peerOpened, "x");
    Print("project_cards_100x100_open_ms", warm * 1e3, "ms");
    Print("plyvel_prefix_scan_100x100_open_ms", peerWarm * 1e3, "ms");
    Print("project_cards_over_plyvel_open", warm / peerWarm, "x");
    state.counters["ratio_just_opened"] = opened / peerOpened;
    state.counters["ratio_open"] = warm / peerWarm;
}
BENCHMARK(BM_GetProjectCardsBesidePlyvel)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_SaveCardReturns(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / ("studio-save-" + std::to_string(getpid()));
    setenv("HOME", folder.c_str(), 1);
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1920, 1080, 1));
    for (uint64_t i = 0; i < picture.GetDataSize(); ++i)
        picture.GetData()[i] = uint8_t(i * 13);
    double worst = 0.0;
    {
        CardManager cards(nullptr, folder / "cards");
        CardRecord card;
        card.m_projectName = "bench";
        for (auto _ : state)
        {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(cards.SaveCard(card, picture));
            const double seconds = Seconds(start);
            worst = std::max(worst, seconds);
            state.SetIterationTime(seconds);
            state.PauseTiming();
            TaskManager::GetInstance().WaitForAll();
            TaskManager::GetInstance().RunMainThreadTasks();
            state.ResumeTiming();
        }
    }
    fs::remove_all(folder);
    Print("save_card_1920x1080_return_ms_worst", worst * 1e3, "ms");
}
BENCHMARK(BM_SaveCardReturns)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

class DrawServices : public ImageRenderServices
{
public:
    GeometryRenderer* GetGeometryRenderer() override { return &renderer; }
    bool ShouldUseVirtualDisplay() override { return true; }
    GeometryRenderer renderer{0};
};

std::vector<std::shared_ptr<ImagePanel>> Panels(ImageRender& render, int count, int source)
{
    std::vector<std::shared_ptr<ImagePanel>> panels;
    for (int i = 0; i < count; ++i)
    {
        auto panel = std::make_shared<ImagePanel>(source, nullptr, glm::vec2(160.0f, 90.0f));
        panel->SetInteractive(true);
        panel->SetHighlighted(i == 3);
        panel->SetPosition(glm::vec3(0.1f * float(i), 0.0f, 1.0f));
        render.AddRender(panel);
        panels.push_back(panel);
    }
    return panels;
}

void BM_ImageRenderUpdate20Panels(benchmark::State& state)
{
    DrawServices services;
    ImageRender render(&services);
    const auto panels = Panels(render, 20, 1);
    render.SetSourceEnabled(1, true);
    double worst = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        render.Update();
        const double seconds = Seconds(start);
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        services.renderer.Clear(false);
    }
    Print("image_render_update_20_panels_ms_worst", worst * 1e3, "ms");
}
BENCHMARK(BM_ImageRenderUpdate20Panels)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void BM_ImageArcUpdateWhileSwiping(benchmark::State& state)
{
    ImageRender render;
    const auto panels = Panels(render, 20, 1);
    render.SetSourceEnabled(1, true);
    ImageArc arc(&render);
    arc.SetVisible(true);
    panels[2]->GetInteractiveObject()->SetGrabbed(true);
    arc.SetGrabHand(true);
    arc.BeginSwipe(glm::vec3(0.0f, 0.4f, 0.0f));
    double worst = 0.0;
    float angle = 90.0f;
    for (auto _ : state)
    {
        angle += 0.3f;
        const float r = glm::radians(angle);
        arc.SetFirstHandPosition(glm::vec3(std::cos(r), -0.6f + std::sin(r), 0.0f));
        const auto start = Clock::now();
        arc.Update();
        const double seconds = Seconds(start);
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    Print("image_arc_update_20_panels_ms_worst", worst * 1e3, "ms");
}
BENCHMARK(BM_ImageArcUpdateWhileSwiping)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
} // namespace
