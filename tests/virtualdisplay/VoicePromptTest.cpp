// The dictation prompt over Core's menu machine and display, with a scripted transcriber in
// place of the speech runner, and once with the speech runner itself on spoken words.
#include "virtualdisplay/VoicePrompt.h"

#include "menustates/MenuFixture.h"

#include "audio/AudioScene.h"
#include "audio/wavewriter/WaveWriter.h"
#include "core/Core.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "python/EmbeddedPython.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "support/CommandOutput.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePromptServices.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ScriptedServices : public VoicePromptServices
{
public:
    bool ShowVoicePrompt(const std::string& title, const std::string& cancelLabel,
                         const std::string& acceptLabel, std::function<void()> onCancel,
                         std::function<void()> onAccept) override
    {
        return core->GetMenuStateMachine()->ShowVoicePrompt(
            title, cancelLabel, acceptLabel, std::move(onCancel), std::move(onAccept));
    }
    GuiElement* GetPromptRoot() const override
    {
        return core->GetMenuStateMachine()->GetPromptRoot();
    }
    VirtualDisplay* GetPromptDisplay() const override { return core->GetVirtualDisplay(); }
    int GetCaptureAmplitude() const override { return voice ? 150 : 0; }
    bool IsVoiceDetected() const override { return voice; }
    WaveWriter* GetWaveWriter() const override { return core->GetWaveWriter(); }
    std::string TranscribeRecording(const std::wstring& name) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++requests;
        }
        // As Core asks its runner.
        return runner ? runner->Transcribe(name, false) : transcript;
    }
    bool IsVoiceCommandRecording() const override { return false; }

    Core* core = nullptr;
    WhisperRunner* runner = nullptr;
    std::mutex mutex;
    std::string transcript;
    int requests = 0;
    bool voice = false;
};
} // namespace

// Core's menu machine and display, as the menus' tests make them.
class VoicePromptTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        m_core->GetMenuStateMachine()->PushState<DefaultMenuState>();
        m_services.core = m_core.get();
        m_prompt = std::make_unique<VoicePrompt>(&m_services);
    }
    void TearDown() override
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
        m_prompt.reset();
        MenuFixture::TearDown();
    }
    // The transcriptions queued so far come back.
    void Deliver()
    {
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    float RuleOf(const char* element, int32_t kind) const
    {
        for (const LayoutRule& rule :
             m_core->GetMenuStateMachine()->GetPromptRoot()->FindChild(element)->GetLayoutRules())
            if (rule.kind == kind)
                return rule.value;
        return -1.0f;
    }
    std::string Box() const
    {
        return dynamic_cast<Label*>(
                   m_core->GetMenuStateMachine()->GetPromptRoot()->FindChild("RenameText"))
            ->GetText();
    }

    // The recording goes into a data folder of the test's own.
    VeTest::TempDir m_dataHome;
    VeTest::ScopedEnv m_dataEnv{"XDG_DATA_HOME", m_dataHome.Path().c_str()};
    ScriptedServices m_services;
    std::unique_ptr<VoicePrompt> m_prompt;
};

TEST_F(VoicePromptTest, ADictationFillsTheBoxAndEndsAfterTheSilence)
{
    m_prompt->SetTitle("Dictate new label:");
    m_prompt->SetCancelLabel("Cancel");
    m_prompt->SetAcceptLabel("Save");
    m_prompt->Show();
    ASSERT_TRUE(m_prompt->GetIsShown());
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    EXPECT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt));
    EXPECT_FLOAT_EQ(display->GetPromptHeight(), 0.14f);
    EXPECT_EQ(RuleOf("promptLabel", LayoutRule::Top), 45.0f);
    EXPECT_EQ(RuleOf("TextBox", LayoutRule::Top), 80.0f);

    m_services.transcript = "  hello world";
    m_prompt->ToggleRecording();
    EXPECT_TRUE(m_prompt->IsRecording());
    EXPECT_EQ(m_core->GetWaveWriter()->GetState(), 1);
    WaveWriter* writer = m_core->GetWaveWriter();
    EXPECT_EQ(writer->GetPath(), L"whisperInput/voicePrompt.wav");
    // What the speech runner has the writer write is a wave file that sox reads.
    std::vector<int16_t> samples(AudioScene::AudioBuffer::kSamples, 1000);
    writer->Append(samples.data(), WaveWriter::kBlockBytes);
    ASSERT_TRUE(writer->Write());
    const std::filesystem::path wave = Qe::FileSystem::GetAbsolutePath(
        std::filesystem::path(VoicePrompt::GetRecordingPath()), Qe::Location::ProgramData);
    EXPECT_EQ(wave.parent_path().filename(), "whisperInput");
    EXPECT_EQ(wave.string().rfind(m_dataHome.Path().string(), 0), 0u) << wave;
    bool ok = false;
    const std::string rate = VeTest::CommandOutput("soxi -r '" + wave.string() + "'", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rate, "12000\n");
    // Half a second of speech keeps the recording going and asks for transcriptions; then
    // 3 s of silence end it.
    m_services.voice = true;
    for (int i = 0; i < 40; ++i)
        m_prompt->Update(0.1f);
    EXPECT_TRUE(m_prompt->IsRecording());
    Deliver();
    EXPECT_GT(m_services.requests, 0);
    EXPECT_EQ(Box(), "hello world");
    m_services.voice = false;
    float seconds = 0.0f;
    while (m_prompt->IsRecording() && seconds < 5.0f)
    {
        m_prompt->Update(0.1f);
        seconds += 0.1f;
    }
    EXPECT_FALSE(m_prompt->IsRecording());
    EXPECT_NEAR(seconds, 3.1f, 0.11f);
    EXPECT_EQ(m_core->GetWaveWriter()->GetState(), 0);
    Deliver();
    EXPECT_EQ(Box(), "hello world");
    EXPECT_EQ(m_prompt->GetText(), "hello world");
    EXPECT_EQ(m_prompt->GetPendingCount(), 0);
    EXPECT_TRUE(
        m_core->GetMenuStateMachine()->GetPromptRoot()->FindChild("RemoveTextButton")->IsVisible());

    // A second Show while shown does nothing; clearing asks for a new recording.
    m_prompt->Show();
    m_prompt->ClearText();
    EXPECT_EQ(Box(), VoicePrompt::kEmptyText);
}

TEST_F(VoicePromptTest, AFilterShapesTheTextAndLateTranscriptionsAreDropped)
{
    m_prompt->SetTranscriptionFilter(
        [](const std::string& text)
        {
            std::string upper = text;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
            return upper;
        });
    m_prompt->Show();
    m_services.transcript = "hello world";
    m_services.voice = true;
    m_prompt->ToggleRecording();
    for (int i = 0; i < 5; ++i)
        m_prompt->Update(0.1f);
    Deliver();
    EXPECT_EQ(Box(), "HELLO WORLD");

    // A transcription still running when the prompt closes and opens again changes nothing.
    for (int i = 0; i < 5; ++i)
        m_prompt->Update(0.1f);
    m_services.transcript = "too late";
    m_prompt->Reset();
    m_core->GetVirtualDisplay()->SetViewVisible(VirtualDisplay::kPrompt, false);
    m_prompt->Show();
    ASSERT_TRUE(m_prompt->GetIsShown());
    Deliver();
    EXPECT_EQ(Box(), VoicePrompt::kEmptyText);
}

TEST_F(VoicePromptTest, APromptAlreadyUpKeepsTheVoicePromptHiddenAndBadLimitsAreRefused)
{
    // A limit that is no positive number would never end a recording: the default stays.
    for (float limit : {-1.0f, 0.0f, std::nanf(""), INFINITY})
        m_prompt->SetMaxRecordingSeconds(limit);
    m_prompt->Show();
    m_prompt->ToggleRecording();
    for (int i = 0; i < 31; ++i)
        m_prompt->Update(0.1f);
    EXPECT_FALSE(m_prompt->IsRecording());
    m_prompt->Reset();
    m_core->GetVirtualDisplay()->SetViewVisible(VirtualDisplay::kPrompt, false);

    ASSERT_TRUE(m_core->GetMenuStateMachine()->ShowPrompt("Busy", 3.0f));
    m_prompt->Show();
    EXPECT_FALSE(m_prompt->GetIsShown());
    EXPECT_EQ(m_prompt->GetText(), "");
}

TEST_F(VoicePromptTest, ThreeTitleLinesMoveTheBoxDown)
{
    m_prompt->SetTitle("Dictate<n>the new<n>title:");
    m_prompt->Show();
    ASSERT_TRUE(m_prompt->GetIsShown());
    EXPECT_EQ(RuleOf("promptLabel", LayoutRule::Top), 85.0f);
    EXPECT_EQ(RuleOf("TextBox", LayoutRule::Top), 170.0f);
    EXPECT_FLOAT_EQ(m_core->GetVirtualDisplay()->GetPromptHeight(), 0.175f);
}

TEST(VoicePromptText, TranscriptionsAreCleanedAndCut)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {{"plain words", "plain words"},
                 {"tab\there\nand\x01there", "tab here andthere"},
                 {std::string("bad \xff\xfe bytes"), "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
                 {"caf\xc3\xa9", "caf\xc3\xa9"}};
    for (const auto& c : cases)
        EXPECT_EQ(VoicePrompt::CleanTranscription(c.in), c.out) << c.in;
    const std::string longText(100 * 1024, 'a');
    EXPECT_EQ(VoicePrompt::CleanTranscription(longText).size(), VoicePrompt::kMaxTextBytes);
    // A cut never splits a character.
    std::string accents;
    for (int i = 0; i < 2000; ++i)
        accents += "\xc3\xa9";
    const std::string cut = VoicePrompt::CleanTranscription(accents);
    EXPECT_LE(cut.size(), VoicePrompt::kMaxTextBytes);
    EXPECT_EQ(cut.size() % 2, 0u);
}

// Where the speech package is missing, the prompt's recording (Core's wave writer, 12 kHz)
// is heard by the speech runner's general English model: a sentence of ordinary words
// said by espeak-ng fills the box.
TEST_F(VoicePromptTest, ASpokenSentenceFillsTheBox)
{
    static const bool python = []
    {
        // Read once, as the interpreter starts.
        VeTest::ScopedEnv pythonMalloc("PYTHONMALLOC", "malloc");
        // The interpreter takes the environment's locale for characters; the other tests
        // of this program draw text under the one they started with.
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        const bool started = Dorvask::InitThreads() != nullptr;
        std::setlocale(LC_ALL, locale.c_str());
        return started;
    }();
    ASSERT_TRUE(python);
    VeTest::TempDir audio;
    const std::filesystem::path spoken = audio / "spoken.wav";
    const std::filesystem::path raw = audio / "spoken.raw";
    bool ok = false;
    VeTest::CommandOutput("timeout 60 espeak-ng -v en-us+klatt4 -s 160 -w '" + spoken.string() +
                              "' 'i would like a cup of coffee' && timeout 60 sox '" +
                              spoken.string() + "' -r 12000 -b 16 -c 1 -e signed -t raw '" +
                              raw.string() + "' pad 0.5 1",
                          &ok);
    ASSERT_TRUE(ok);

    WaveWriter* writer = m_core->GetWaveWriter();
    WhisperRunner::Services speech;
    speech.torchMode = true;
    speech.writeRecording = [writer] { return writer->Write(); };
    WhisperRunner runner(speech);
    const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runner.IsLoading() && std::chrono::steady_clock::now() < loaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(runner.IsLoading());
    m_services.runner = &runner;

    m_prompt->Show();
    m_prompt->ToggleRecording();
    ASSERT_TRUE(m_prompt->IsRecording());
    // The microphone's blocks, as the audio scene hands them to the writer.
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> block(WaveWriter::kBlockBytes);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
    {
        std::fill(block.begin() + in.gcount(), block.end(), 0);
        writer->Append(block.data(), WaveWriter::kBlockBytes);
    }
    m_services.voice = true;
    for (int i = 0; i < 40 && Box().find("coffee") == std::string::npos; ++i)
    {
        m_prompt->Update(0.1f);
        Deliver();
    }
    EXPECT_EQ(Box(), "i would like a cup of coffee");
    EXPECT_GT(m_services.requests, 0);
    m_services.voice = false;
    m_services.runner = nullptr;
    Deliver();
}
