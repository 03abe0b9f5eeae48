// The whole voice road on the rig: a tool's hold-to-talk records the microphone through the
// scene into "whisperInput/voiceCommand.wav", the scene's detector hears the speech, and the
// built command recogniser turns the file into the command's words.
#include "AudioRig.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "python/EmbeddedPython.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/components/VoiceControlComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The interpreter is never shut down, so what it and the modules it loaded still hold at
// exit is never freed; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpython3\nleak:_multiarray_umath\nleak:libcrypto\nleak:pocketsphinx\n"
           "leak:sphinxbase\nleak:_sparsetools\nleak:_ufuncs\n";
}

namespace
{
// The application's voice road over the scene, its wave writer and a speech runner.
class VoiceRoadHost final : public NullToolchainHost
{
public:
    VoiceRoadHost(AudioScene& scene, WaveWriter& writer, WhisperRunner& runner)
        : m_scene(scene), m_writer(writer), m_runner(runner)
    {
    }
    bool GetTorchMode() const override { return true; }
    bool IsVoiceDetected() const override { return m_scene.GetIsVoiceDetected(); }
    void QueueCommandTone() override { m_scene.QueueCommandTone(); }
    void StartVoiceRecording(const std::string& file) override
    {
        m_writer.Clear();
        m_writer.Start();
        m_writer.SetPath(std::filesystem::path(file).wstring(), Qe::Location::ProgramData);
    }
    void StopVoiceRecording() override { m_writer.Stop(); }
    std::string TranscribeVoiceCommand() override
    {
        return m_runner.Transcribe(L"voiceCommand", true);
    }
    void ProcessVoiceCommand(const std::string& text) override { commands.push_back(text); }

    std::vector<std::string> commands;

private:
    AudioScene& m_scene;
    WaveWriter& m_writer;
    WhisperRunner& m_runner;
};
} // namespace

TEST(VoiceRoad, HoldToTalkBecomesTheSpokenCommand)
{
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

    AudioTest::ScriptedServices core;
    WaveWriter writer;
    core.waveWriter = &writer;
    AudioScene scene(&core);
    WhisperRunner::Services speech;
    speech.torchMode = true;
    speech.writeRecording = [&writer] { return writer.Write(); };
    WhisperRunner runner(speech);
    const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (runner.IsLoading() && std::chrono::steady_clock::now() < loaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(runner.IsLoading());

    VoiceRoadHost host(scene, writer, runner);
    Tool tool(&host, "voice");
    VoiceControlComponent* voice = tool.AddComponent<VoiceControlComponent>();
    VoiceControlComponent::ResetSharedState();
    ASSERT_TRUE(voice->OnButtonPress(nullptr, nullptr, VoiceControlComponent::kTalkButton));
    EXPECT_EQ(writer.GetState(), 1);
    EXPECT_EQ(AudioTestAccess::ToneSource(scene).GetFreeBufferCount(),
              AudioSource::kBufferCount - 1)
        << "the chime before listening";
    // The fixture's words and silence, at ten frames a second.
    size_t blocks = 0;
    for (int frame = 0; frame < 40 && blocks * 1354 < size_t(std::filesystem::file_size(raw) / 2);
         ++frame)
    {
        scene.Update(0.1f);
        voice->Update(0.1f);
        blocks = writer.GetBlocks().size();
    }
    voice->OnButtonUnpress(nullptr, nullptr, VoiceControlComponent::kTalkButton);
    EXPECT_EQ(writer.GetState(), 0);
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();

    const std::filesystem::path file =
        Qe::FileSystem::GetAbsolutePath("whisperInput/voiceCommand.wav", Qe::Location::ProgramData);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 44u + blocks * 2708u);
    EXPECT_EQ(host.commands, std::vector<std::string>{"show counting points"});
    VoiceControlComponent::ResetSharedState();
}
