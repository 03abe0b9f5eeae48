// The spoken road to a command: espeak-ng says "show counting points" into the microphone
// (ALSA's file plugin), a tool's hold-to-talk records it through Core's audio scene and wave
// writer, Core's speech runner transcribes it with the command recogniser, and Core's
// grammar shows the project's counting points and answers on the HUD. With VE_TEST_PICTURES
// set, the HUD is written there as "voice-answer.ppm".
#include "audio/AudioRig.h"
#include "audio/AudioScene.h"
#include "audio/wavewriter/WaveWriter.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "projectfileio/ProjectIO.h"
#include "python/EmbeddedPython.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/gl/GLDraw.h"
#include "support/gl/ShippedText.h"
#include "support/gl/VolumeGLScene.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/components/VoiceControlComponent.h"

#include "VoiceCommandCoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{
// The application's voice road over Core's components.
class CoreVoiceHost final : public NullToolchainHost
{
public:
    explicit CoreVoiceHost(Core& core) : m_core(core) {}
    bool GetTorchMode() const override { return true; }
    bool IsVoiceDetected() const override { return m_core.GetAudioScene()->GetIsVoiceDetected(); }
    void StartVoiceRecording(const std::string& file) override
    {
        WaveWriter* writer = m_core.GetWaveWriter();
        writer->Clear();
        writer->Start();
        writer->SetPath(std::filesystem::path(file).wstring(), Qe::Location::ProgramData);
    }
    void StopVoiceRecording() override { m_core.GetWaveWriter()->Stop(); }
    std::string TranscribeVoiceCommand() override
    {
        return m_core.GetWhisperRunner()->Transcribe(L"voiceCommand", true);
    }
    void ProcessVoiceCommand(const std::string& text) override
    {
        m_core.GetVoiceCommandManager()->ProcessText(m_core.GetEventManager(), text);
    }

private:
    Core& m_core;
};
} // namespace

TEST(VoiceCommandSpeech, SpokenShowCountingPointsShowsThemAndAnswers)
{
    VeTest::VolumeGLScene scene(32, 32);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    AudioTest::Rig rig;
    const std::filesystem::path raw = rig.Fixture("command.raw");
    ASSERT_TRUE(AudioTest::MakeSpokenCommand(rig, "show counting points", raw));
    rig.SetCapture(raw);
    static const bool python = []
    {
        setenv("PYTHONMALLOC", "malloc", 1);
        return Dorvask::InitThreads() != nullptr;
    }();
    ASSERT_TRUE(python);

    GUILoader::Instance().SetGuiFolder("Menus/");
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    // The HUD's text as the application shows it: the shipped fonts and the text program.
    VeTest::LoadShippedText();
    VeTest::TempDir folder;
    {
        Core core(glm::ivec2(96, 96), true, true);
        auto* project = new VoxelProject(&core);
        project->Init();
        project->OpenProjectFile(
            VoiceTest::MakeProject(folder.Path(), "spoken", ProjectIO::UINT8, 1, 1)
                .string()
                .c_str(),
            false, true);
        core.SetProject(project);
        CountingPointManager* points = project->GetCountingPointManager();
        points->SetShowCount(false, {true, true});

        WhisperRunner* runner = core.GetWhisperRunner();
        const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (runner->IsLoading() && std::chrono::steady_clock::now() < loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(runner->IsLoading());

        CoreVoiceHost host(core);
        Tool tool(&host, "voice");
        VoiceControlComponent* voice = tool.AddComponent<VoiceControlComponent>();
        VoiceControlComponent::ResetSharedState();
        ASSERT_TRUE(voice->OnButtonPress(nullptr, nullptr, VoiceControlComponent::kTalkButton));
        // The fixture's words and silence, at ten frames a second.
        WaveWriter* writer = core.GetWaveWriter();
        for (int frame = 0; frame < 40 && writer->GetBlocks().size() * 1354 <
                                              size_t(std::filesystem::file_size(raw) / 2);
             ++frame)
        {
            core.GetAudioScene()->Update(0.1f);
            voice->Update(0.1f);
        }
        EXPECT_GT(writer->GetBlocks().size(), 0u) << "the microphone was recorded";
        voice->OnButtonUnpress(nullptr, nullptr, VoiceControlComponent::kTalkButton);
        const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto* answer = dynamic_cast<Label*>(core.GetHUD()->GetDocument()->FindChild("HudText"));
        ASSERT_NE(answer, nullptr);
        while (answer->GetText().empty() && std::chrono::steady_clock::now() < heard)
        {
            TaskManager::GetInstance().RunMainThreadTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string said = answer->GetText();
        for (size_t at = said.find("<n>"); at != std::string::npos; at = said.find("<n>"))
            said.erase(at, 3);
        EXPECT_EQ(said, "Counting Points turned on");
        EXPECT_TRUE(points->GetShowCount());

        core.GetHUD()->Update(0.016f);
        core.GetHUD()->RenderGui();
        size_t bright = 0;
        int width = 0;
        int height = 0;
        core.GetHUD()->GetFramebuffer().GetSize(width, height);
        const_cast<Qe::FBO&>(core.GetHUD()->GetFramebuffer()).BindForRead();
        const std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, width, height);
        size_t lit = 0;
        for (const VeTest::RGBA8& p : pixels)
        {
            lit += p.a > 0;
            bright += p.r > 200 && p.g > 200 && p.b > 200;
        }
        EXPECT_GT(lit, 0u) << "the answer's panel is drawn";
        EXPECT_GT(bright, 100u) << "with its text";
        if (const char* pictures = std::getenv("VE_TEST_PICTURES"))
        {
            std::ofstream out(std::string(pictures) + "/voice-answer.ppm", std::ios::binary);
            out << "P6\n" << width << " " << height << "\n255\n";
            for (int y = height - 1; y >= 0; --y)
                for (int x = 0; x < width; ++x)
                {
                    const VeTest::RGBA8& p = pixels[size_t(y) * size_t(width) + size_t(x)];
                    out << p.r << p.g << p.b;
                }
        }
        VoiceControlComponent::ResetSharedState();
    }
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    TextEngine::Instance().Free();
}
