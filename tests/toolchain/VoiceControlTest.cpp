// The voice component: hold-to-talk on button 5 and, on the OpenVR runtime, the held Menu
// button; voice heard or not; the transcription on a worker and its text handed to the
// grammar on the main thread.
#include "ToolchainFakes.h"
#include "support/LogCapture.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/components/VoiceControlComponent.h"

#include <gtest/gtest.h>

namespace
{
class VoiceControlTest : public testing::Test
{
protected:
    VoiceControlTest() : m_tool(&m_host, "transformTool")
    {
        VoiceControlComponent::ResetSharedState();
        m_voice = m_tool.AddComponent<VoiceControlComponent>();
    }
    ~VoiceControlTest() override { VoiceControlComponent::ResetSharedState(); }
    bool Press(int button) { return m_voice->OnButtonPress(m_hand, nullptr, button); }
    bool Release(int button) { return m_voice->OnButtonUnpress(m_hand, nullptr, button); }
    // The queued transcription runs and its completion comes back, as in the frame update.
    void FinishTasks()
    {
        TaskManager& pool = TaskManager::GetInstance();
        pool.WaitForAll();
        pool.RunMainThreadTasks();
    }

    VeTest::FakeToolchainHost m_host;
    Tool m_tool;
    VoiceControlComponent* m_voice = nullptr;
    std::shared_ptr<VeTest::ScriptedController> m_hand =
        std::make_shared<VeTest::ScriptedController>("right");
};

TEST_F(VoiceControlTest, ASpokenCommandReachesTheGrammarCleaned)
{
    VeTest::LogCapture log;
    m_host.transcript = "Open, Mask?";
    EXPECT_TRUE(Press(VoiceControlComponent::kTalkButton));
    EXPECT_TRUE(VoiceControlComponent::IsRecording());
    EXPECT_EQ(m_host.commandTones, 1);
    EXPECT_EQ(m_host.recordingFile, "whisperInput/voiceCommand");
    // A second press while recording is refused and restarts nothing.
    EXPECT_FALSE(Press(VoiceControlComponent::kTalkButton));
    EXPECT_EQ(m_host.commandTones, 1);
    m_voice->Update(0.016f);
    m_host.voiceDetected = true;
    m_voice->Update(0.016f);
    m_host.voiceDetected = false; // heard in any frame counts
    m_voice->Update(0.016f);
    EXPECT_FALSE(Release(VoiceControlComponent::kTalkButton));
    EXPECT_FALSE(VoiceControlComponent::IsRecording());
    EXPECT_EQ(m_host.recordingsStopped, 1);
    FinishTasks();
    EXPECT_EQ(m_host.transcriptions.load(), 1);
    EXPECT_EQ(m_host.commands, std::vector<std::string>{"open mask"});
    EXPECT_TRUE(log.Contains("Transcribed: Open, Mask?"));
    // The HUD's text was cleared for the transcription.
    ASSERT_FALSE(m_host.hudMessages.empty());
    EXPECT_EQ(m_host.hudMessages.back(), std::make_pair(std::string(), 0));
}

TEST_F(VoiceControlTest, SilenceWarnsAndTranscribesNothing)
{
    VeTest::LogCapture log;
    Press(VoiceControlComponent::kTalkButton);
    m_voice->Update(0.5f);
    Release(VoiceControlComponent::kTalkButton);
    FinishTasks();
    EXPECT_EQ(m_host.transcriptions.load(), 0);
    EXPECT_TRUE(m_host.commands.empty());
    ASSERT_EQ(m_host.hudMessages.size(), 1u);
    EXPECT_EQ(m_host.hudMessages[0].second, 5000);
    EXPECT_NE(m_host.hudMessages[0].first.find("Your audio is very quiet"), std::string::npos);
    EXPECT_TRUE(log.Contains("No voice detected. Skipping voice command transcribe step."));
    // The next recording starts without the earlier voice.
    m_host.voiceDetected = true;
    m_voice->Update(0.1f); // not recording: not counted
    m_host.voiceDetected = false;
    Press(VoiceControlComponent::kTalkButton);
    Release(VoiceControlComponent::kTalkButton);
    FinishTasks();
    EXPECT_EQ(m_host.transcriptions.load(), 0);
}

TEST_F(VoiceControlTest, AnEmptyTranscriptionStillReachesTheGrammar)
{
    Press(VoiceControlComponent::kTalkButton);
    m_host.voiceDetected = true;
    m_voice->Update(0.016f);
    Release(VoiceControlComponent::kTalkButton);
    FinishTasks();
    EXPECT_EQ(m_host.commands, std::vector<std::string>{""});
}

TEST_F(VoiceControlTest, TheOpenVRMenuButtonRecordsOnlyWhenHeldLongEnough)
{
    m_host.selectorState = 3;
    EXPECT_TRUE(Press(Qe::VR::IController::Menu));
    m_voice->Update(0.2f);
    EXPECT_FALSE(VoiceControlComponent::IsRecording());
    EXPECT_FALSE(Release(Qe::VR::IController::Menu));
    m_voice->Update(1.0f);
    EXPECT_FALSE(VoiceControlComponent::IsRecording());
    Press(Qe::VR::IController::Menu);
    m_voice->Update(0.2f);
    m_host.voiceDetected = true;
    m_voice->Update(0.2f); // 0.4 s: recording, this frame's voice not yet counted
    EXPECT_TRUE(VoiceControlComponent::IsRecording());
    m_voice->Update(0.1f);
    EXPECT_TRUE(Release(Qe::VR::IController::Menu));
    FinishTasks();
    EXPECT_EQ(m_host.transcriptions.load(), 1);
    // Elsewhere the Menu button is not the voice component's.
    m_host.selectorState = 2;
    EXPECT_FALSE(Press(Qe::VR::IController::Menu));
    EXPECT_FALSE(Press(Qe::VR::IController::Trigger));
}

TEST_F(VoiceControlTest, APromptOrNoSpeechRunnerRecordsNothing)
{
    m_host.voicePrompt = true;
    EXPECT_TRUE(Press(VoiceControlComponent::kTalkButton));
    EXPECT_FALSE(VoiceControlComponent::IsRecording());
    ASSERT_EQ(m_host.hudMessages.size(), 1u);
    EXPECT_EQ(m_host.hudMessages[0],
              std::make_pair(std::string("To use voice commands, close the prompt window"), 4000));
    EXPECT_FALSE(Release(VoiceControlComponent::kTalkButton));
    EXPECT_EQ(m_host.recordingsStopped, 0);
    m_host.voicePrompt = false;
    m_host.torchMode = false;
    Press(VoiceControlComponent::kTalkButton);
    EXPECT_FALSE(VoiceControlComponent::IsRecording());
    EXPECT_EQ(m_host.commandTones, 0);
}

TEST_F(VoiceControlTest, ATranscriptionOutlivingItsToolIsDropped)
{
    auto tool = std::make_unique<Tool>(&m_host, "gone");
    VoiceControlComponent* voice = tool->AddComponent<VoiceControlComponent>();
    voice->StartRecording();
    m_host.voiceDetected = true;
    voice->Update(0.016f);
    // The worker is held until the tool has gone.
    TaskManager& pool = TaskManager::GetInstance();
    voice->StopRecordingAndTranscribe();
    pool.WaitForAll();
    tool.reset();
    VeTest::LogCapture log;
    pool.RunMainThreadTasks();
    EXPECT_TRUE(m_host.commands.empty());
    EXPECT_TRUE(log.Contains("is gone"));
}

TEST(VoiceTranscripts, AreLowerCasedAndStrippedOfTenCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Open, Mask?", "open mask"},
        {"a\\b/c:d*e?f\"g<h>i|j,k", "abcdefghijk"},
        {"ÄÖ Ü", "ÄÖ Ü"}, // bytes beyond ASCII stay
        {"", ""},
    };
    for (const auto& [text, cleaned] : cases)
        EXPECT_EQ(VoiceControlComponent::CleanTranscript(text), cleaned) << text;
}
} // namespace
