// Presenting in the headset, per frame: the menu tick with the viewer podium of a playing
// narration and a mirrored presenter's menu; the narrator display's pre-render and draw for
// the mirrored user; the teleprompter's update and the render of a 20,000-character script;
// the exhibit screen saver's idle update.
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "BenchMain.h"
#include "core/Core.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/PlainController.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/ScreenSaverServices.h"
#include "virtualdisplay/Teleprompter.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

class PresentingHost : public NullToolchainHost
{
public:
    void SetTool(int hand, const std::string& name) override
    {
        if (menus)
            menus->SetTool(hand == 1, name);
    }
    MenuStateMachine* menus = nullptr;
};

// A 90 s narration: a record a second that sets the skybox.
NarrationFile NinetySeconds()
{
    NarrationFile file;
    file.header.formatVersion = 5;
    std::string stream;
    for (int second = 0; second <= 90; ++second)
    {
        const int32_t code = IStateProcessor::SkyboxID;
        std::string message(8, '\0');
        std::memcpy(message.data(), &code, 4);
        std::memcpy(message.data() + 4, &second, 4);
        std::string record(12, '\0');
        const double time = second;
        const int32_t size = int32_t(message.size());
        std::memcpy(record.data(), &time, 8);
        std::memcpy(record.data() + 8, &size, 4);
        stream += record + message;
    }
    NarrationFile::NarrationIndexEntry first;
    StateSync::WorldState empty;
    empty.Reset();
    empty.Clone(first.state);
    file.narrationIndex[-1.0] = std::move(first);
    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    recording.Write(stream.data(), stream.size());
    recording.Seek(0);
    file.narration.recording = std::move(recording);
    file.narration.narrationDurationSeconds = 90;
    return file;
}

// A Core in a home of its own, a narration playing, user 1's main menu mirrored with its
// hands on the panel, the teleprompter showing a long script.
struct Presenting
{
    Presenting()
    {
        if (!resources.ok)
            return;
        home = fs::temp_directory_path() / ("ve-presenting-home-" + std::to_string(getpid()));
        fs::create_directories(home);
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? value : "");
            setenv(name, home.c_str(), 1);
        }
        GUILoader::Instance().SetGuiFolder("Menus/");
        core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        core->LoadFontStyles();
        machine = core->GetMenuStateMachine();
        host.menus = machine;
        toolchain = std::make_shared<Toolchain>(&host);
        toolchain->InitFromText(
            "<tools><tool name=\"transformTool\" icon=\"noTool.pvr\" displayName=\"Transform\" "
            "order=\"0\" /><tool name=\"CutplaneTool\" icon=\"noTool.pvr\" displayName=\"Cut\" "
            "order=\"1\" /><tool name=\"None\" icon=\"noTool.pvr\" displayName=\"None\" "
            "order=\"2\" /></tools>",
            "bench");
        machine->SetToolchain(toolchain);
        machine->PushState<DefaultMenuState>();
        primary = std::make_shared<Qe::VR::PlainController>("right");
        secondary = std::make_shared<Qe::VR::PlainController>("left");
        toolchain->OnControllersChanged({secondary, primary}, secondary, primary);

        core->GetNarrationLibrary()->CreateNarrationFile(NinetySeconds(), "Ninety");
        core->GetNarrationPlayer()->Play("Ninety");
        StateSync::WorldState* world = core->GetWorldState();
        StateSync::StringList first(32);
        StateSync::StringList second(32);
        first[1] = "transformTool";
        second[1] = "CutplaneTool";
        StateSync::WorldStateFields::SetStringListField(world->m_sections,
                                                        StateSync::FirstToolNamesSection, first);
        StateSync::WorldStateFields::SetStringListField(world->m_sections,
                                                        StateSync::SecondToolNamesSection, second);
        glm::mat4 hand(1.0f);
        hand[3] = glm::vec4(0.1f, 0.6f, 1.2f, 1.0f);
        using Block = StateSync::WorldStateBlock;
        world->Set<glm::mat4>(Block::HandleTransforms + sizeof(glm::mat4), hand);
        world->Set<glm::mat4>(Block::HandleTransforms2 + sizeof(glm::mat4), hand);
        glm::mat4 panel(1.0f);
        panel[3] = glm::vec4(0.0f, 1.25f, 1.3f, 1.0f);
        world->Set<glm::mat4>(Block::NarrationMenuTransform, panel);
        world->Set<uint32_t>(Block::AreMenusOpen, 2u);
        world->Set<uint32_t>(Block::MenuPanelVisibility, 3u);
        machine->UpdateNarrationMenuState(0x0101);
        machine->OnTick(0.011f);
        machine->OnNarratorUIPreRender();

        std::string script;
        while (script.size() < 20000)
            script += "The cortex, layer by layer, at two micrometres a voxel. ";
        script.resize(20000);
        core->GetTeleprompterScriptLibrary()->CreateScript("bench", script.c_str());
        prompter = core->GetTeleprompter();
        prompter->SetText("bench");
        prompter->SetVisible(true);
        camera.SetPosition(glm::vec3(0.0f, -1.0f, 1.6f));
        camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    }
    ~Presenting()
    {
        host.menus = nullptr;
        core.reset();
        toolchain.reset();
        for (const auto& [name, value] : saved)
        {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::error_code ignored;
        if (!home.empty())
            fs::remove_all(home, ignored);
    }

    BenchEngineSetup resources{"presenting"};
    bool& ok = resources.ok;
    fs::path home;
    std::vector<std::pair<std::string, std::string>> saved;
    PresentingHost host;
    std::unique_ptr<Core> core;
    std::shared_ptr<Toolchain> toolchain;
    MenuStateMachine* machine = nullptr;
    Teleprompter* prompter = nullptr;
    Qe::VR::IControllerPtr primary;
    Qe::VR::IControllerPtr secondary;
    Qe::Camera camera;
};

// Made at first use and taken down at the end of main, whichever benchmarks ran: the GUI's
// listener sets are the thread's own and go before the program's statics do, and the menus
// unregister from them.
std::unique_ptr<Presenting> g_presenting;

Presenting& ThePresenting()
{
    if (!g_presenting)
        g_presenting = std::make_unique<Presenting>();
    return *g_presenting;
}

template <typename F> void PerFrame(benchmark::State& state, const char* figure, F frame)
{
    Presenting& p = ThePresenting();
    if (!p.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state)
    {
        frame(p);
        ++frames;
    }
    Print(figure, Seconds(start) / double(std::max<int64_t>(frames, 1)) * 1e3, "ms");
}

void BM_TickWithPodiumAndMirroredMenu(benchmark::State& state)
{
    PerFrame(state, "presenting_tick_podium_mirror_ms",
             [](Presenting& p) { p.machine->OnTick(0.011f); });
}
BENCHMARK(BM_TickWithPodiumAndMirroredMenu)->MeasureProcessCPUTime();

void BM_NarratorPreRenderAndDraw(benchmark::State& state)
{
    PerFrame(state, "presenting_narrator_prerender_draw_ms",
             [](Presenting& p)
             {
                 p.machine->OnNarratorUIPreRender();
                 p.machine->OnNarratorUIRender(&p.camera);
             });
}
BENCHMARK(BM_NarratorPreRenderAndDraw)->MeasureProcessCPUTime();

void BM_TeleprompterUpdate(benchmark::State& state)
{
    // The panel stands still while a narration plays: pause it, as a presenter reading does.
    if (ThePresenting().ok)
        ThePresenting().core->GetNarrationPlayer()->PausePlaying();
    PerFrame(state, "presenting_teleprompter_update_ms",
             [](Presenting& p)
             {
                 p.prompter->ResetScroll();
                 p.prompter->Update(0.011f);
             });
}
BENCHMARK(BM_TeleprompterUpdate)->MeasureProcessCPUTime();

void BM_TeleprompterRenderToTexture(benchmark::State& state)
{
    PerFrame(state, "presenting_teleprompter_render_20000_chars_ms",
             [](Presenting& p) { p.prompter->RenderToTexture(); });
}
BENCHMARK(BM_TeleprompterRenderToTexture)->MeasureProcessCPUTime();

// The saver over an application that reports a headset in use and a still head, with a
// library of exhibits and one of them open: the idle count of every frame, and once running
// the time per project.
class StillExhibit final : public ScreenSaverServices
{
public:
    std::shared_ptr<Qe::VR::IVR> GetVR() const override { return nullptr; }
    bool ShouldUseVirtualDisplay() const override { return true; }
    VirtualDisplay* GetVirtualDisplay() const override { return nullptr; }
    void ResetCameraTransformation() override {}
    void SetPlayIntroSequence(bool) override {}
    void SetDroneEnabled(bool) override {}
    bool HasProject() const override { return true; }
    std::string GetProjectName() const override { return "Mouse"; }
    void ResetProjectPositionInRoom() override {}
    void SetProjectFoveated(bool) override {}
    std::vector<ExhibitEntry> GetLibraryEntries() const override
    {
        return {{"Mouse", "mouse brain", "/lib/mouse.veg"}, {"Heart", "heart", "/lib/heart.veg"}};
    }
    bool IsAProjectFile(const std::string&) const override { return true; }
    void OpenExhibitProject(const std::string&) override {}
};

void BM_ScreenSaverUpdate(benchmark::State& state)
{
    StillExhibit exhibit;
    ScreenSaver saver(&exhibit);
    saver.SetIsExhibitMode(true);
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state)
    {
        saver.Update(0.011f);
        ++frames;
    }
    Print("presenting_screensaver_update_ms",
          Seconds(start) / double(std::max<int64_t>(frames, 1)) * 1e3, "ms");
}
BENCHMARK(BM_ScreenSaverUpdate)->MeasureProcessCPUTime();
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] { g_presenting.reset(); });
}
