// The main menu over a library of 1,000 projects: rebuilding the list (placeholders at
// once, the thumbnails queued), the per-frame tick with the alphabet bar's lit letter, the
// textures still held after ten rebuilds (one list's), and 1,000 thumbnail decodes beside
// Pillow's on the same picture (the ratio is printed).
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "BenchMain.h"
#include "PeerResults.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "menustates/mainmenu/MainMenuThumbnail.h"
#include "menustates/mainmenu/detail/MainMenuElements.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Toolchain.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
const fs::path kPicture = "/usr/lib/python3/dist-packages/skimage/data/chessboard_RGB.png";
constexpr int kEntries = 1000;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard base64 with padding, as a library entry stores its thumbnail.
std::string Base64Text(const std::string& bytes)
{
    static const char* const alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        uint32_t word = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            word |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            word |= uint8_t(bytes[i + 2]);
        const size_t kept = std::min<size_t>(bytes.size() - i, 3) + 1;
        for (size_t k = 0; k < 4; ++k)
            text += k < kept ? alphabet[(word >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

// A Core over a home folder of its own whose library lists 1,000 projects, each with the
// same thumbnail, and the main menu in front.
struct MainMenu
{
    MainMenu()
    {
        if (!resources.ok)
            return;
        if (const char* old = std::getenv("HOME"))
            oldHome = old;
        home = fs::temp_directory_path() / ("ve-mainmenu-bench-" + std::to_string(getpid()));
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        const fs::path project = home / "project.veg";
        std::ofstream(project) << "placeholder";
        GUILoader::Instance().SetGuiFolder("Menus/");
        ConfigManager::SetBoolVariable("showPresentationsInMainMenu", false);
        ConfigManager::SetBoolVariable("useProjectGridView", false);
        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        const std::string png = ReadBytes(kPicture);
        const std::string thumbnail = Base64Text(png);
        VolumeLibrary* library = core->GetVolumeLibrary();
        for (int i = 0; i < kEntries; ++i)
        {
            VolumeLibrary::LibraryEntry entry;
            entry.name = std::string(1, char('A' + i % 26)) + "roject " + std::to_string(i);
            entry.path = project.string();
            entry.thumbnail = thumbnail;
            library->PutEntry(entry, "", i + 1 == kEntries);
        }
        machine = core->GetMenuStateMachine();
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText("<tools><tool name=\"None\" icon=\"noTool.pvr\" "
                                "displayName=\"No Tool\" order=\"100\" /></tools>",
                                "bench");
        machine->SetToolchain(toolchain);
        machine->PushState<DefaultMenuState>();
        state = machine->PushState<MainMenuState>();
        machine->OnTick(0.011f);
        Settle();
    }
    ~MainMenu()
    {
        if (!resources.ok)
            return;
        Settle();
        core.reset();
        toolchain.reset();
        if (oldHome)
            setenv("HOME", oldHome->c_str(), 1);
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    static void Settle()
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    // The pictures the listed items show.
    std::set<Qe::Texture*> ListTextures() const
    {
        std::set<Qe::Texture*> textures;
        GuiElement* list = state->GetRoot()->FindChild("ScrollList");
        for (size_t i = 0; list && i < list->GetChildCount(); ++i)
            if (Qe::TexturePtr t =
                    MainMenuElements::FirstTexture(list->GetChild(i)->FindChild("thumbnail")))
                textures.insert(t.get());
        return textures;
    }

    BenchEngineSetup resources{"mainmenu"};
    bool& ok = resources.ok;
    std::optional<std::string> oldHome;
    fs::path home;
    NullToolchainHost host;
    std::unique_ptr<Core> core;
    std::shared_ptr<Toolchain> toolchain;
    MenuStateMachine* machine = nullptr;
    MainMenuState* state = nullptr;
};

// Made on first use and taken down at the end of main: the GUI's per-thread listener sets
// go before static objects at exit, and the states unregister from them.
std::unique_ptr<MainMenu> g_menu;

MainMenu& TheMenu()
{
    if (!g_menu)
        g_menu = std::make_unique<MainMenu>();
    return *g_menu;
}

void BM_RebuildListOf1000(benchmark::State& state)
{
    MainMenu& menu = TheMenu();
    if (!menu.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    double total = 0.0;
    int64_t rebuilds = 0;
    std::vector<std::weak_ptr<Qe::Texture>> earlier;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        menu.state->RebuildList();
        total += Seconds(start);
        ++rebuilds;
        state.PauseTiming();
        MainMenu::Settle();
        GuiElement* list = menu.state->GetRoot()->FindChild("ScrollList");
        for (size_t i = 0; i < list->GetChildCount(); ++i)
            earlier.push_back(
                MainMenuElements::FirstTexture(list->GetChild(i)->FindChild("thumbnail")));
        state.ResumeTiming();
    }
    size_t alive = 0;
    for (const std::weak_ptr<Qe::Texture>& texture : earlier)
        alive += !texture.expired();
    Print("mainmenu_rebuild_1000_ms", total / double(std::max<int64_t>(rebuilds, 1)) * 1e3, "ms");
    Print("mainmenu_rebuild_limit_ms", 30.0, "ms");
    Print("mainmenu_textures_held_after_rebuilds", double(alive), "textures");
    Print("mainmenu_textures_of_one_list", double(menu.ListTextures().size()), "textures");
}
BENCHMARK(BM_RebuildListOf1000)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_TickWithAlphabetHighlight(benchmark::State& state)
{
    MainMenu& menu = TheMenu();
    if (!menu.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    auto* list = dynamic_cast<ScrollWindow*>(menu.state->GetRoot()->FindChild("ScrollList"));
    const auto start = std::chrono::steady_clock::now();
    int64_t ticks = 0;
    for (auto _ : state)
    {
        // A scroll through the whole list, so that the lit letter keeps changing.
        list->SetScrollPosition(float(ticks % 1000) * 0.17f);
        menu.state->Tick(0.011f);
        ++ticks;
    }
    const double stateTick = Seconds(start) / double(std::max<int64_t>(ticks, 1));
    // The machine's whole tick around it, for scale.
    const auto machineStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i)
    {
        list->SetScrollPosition(float(i) * 0.85f);
        menu.machine->OnTick(0.011f);
    }
    Print("mainmenu_state_tick_ms", stateTick * 1e3, "ms");
    Print("mainmenu_state_tick_limit_ms", 0.2, "ms");
    Print("mainmenu_machine_tick_ms", Seconds(machineStart) / 200.0 * 1e3, "ms");
}
BENCHMARK(BM_TickWithAlphabetHighlight)->MeasureProcessCPUTime();

void BM_ThumbnailDecodesBesidePillow(benchmark::State& state)
{
    const std::string png = ReadBytes(kPicture);
    const std::string text = Base64Text(png);
    double ours = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEntries; ++i)
        {
            Ve::Result<std::string> bytes = MainMenuThumbnail::DecodeText(text);
            Ve::Result<MainMenuThumbnail::Image> image = MainMenuThumbnail::DecodeImage(*bytes);
            benchmark::DoNotOptimize(image->rgba.data());
        }
        ours = Seconds(start);
    }
    bool ok = false;
    const auto peer = RunPeer(EnvOr("VE_PYTHON", "/usr/bin/python3") +
                                  " " VE_PROJECT_DIR "/bench/peer_pillow_thumbnails.py " +
                                  kPicture.string() + " " + std::to_string(kEntries),
                              ok);
    Print("ours_thumbnails_1000", ours, "s");
    if (ok && peer.count("pillow_thumbnails"))
    {
        Print("pillow_thumbnails_1000", peer.at("pillow_thumbnails"), "s");
        Print("ratio_thumbnails_ours_over_pillow", ours / peer.at("pillow_thumbnails"), "");
    }
}
BENCHMARK(BM_ThumbnailDecodesBesidePillow)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { g_menu.reset(); });
}
