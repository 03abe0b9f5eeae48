// The voice road through the application's own components: a tool's voice component records
// into Core's wave writer, hears Core's audio scene, transcribes through Core's speech runner
// and hands the text to Core's voice-command grammar.
#include "audio/AudioScene.h"
#include "audio/WaveWriter.h"
#include "core/Core.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/components/VoiceControlComponent.h"
#include "veapplication/detail/CoreToolchainHost.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>

TEST(CoreToolchainGuidance, ARecordedCommandReachesTheGrammarOfCore)
{
    VeTest::EngineScene scene(16, 16);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    VeTest::ConfigSandbox config;
    Core core(glm::ivec2(96, 96), true);
    core.SetTorchMode(true);
    CoreToolchainHost host(&core);
    Tool tool(&host, "transformTool");
    VoiceControlComponent* voice = tool.AddComponent<VoiceControlComponent>();
    VoiceControlComponent::ResetSharedState();

    EXPECT_TRUE(voice->OnButtonPress(nullptr, nullptr, VoiceControlComponent::kTalkButton));
    WaveWriter* writer = core.GetWaveWriter();
    EXPECT_TRUE(writer->GetIsCollecting());
    EXPECT_EQ(writer->GetFileName(),
              Qe::FileSystem::GetAbsolutePath("whisperInput/voiceCommand",
                                              Qe::Location::ProgramData)
                  .string());
    EXPECT_EQ(core.GetAudioScene()->GetCommandToneCount(), 1);
    core.GetAudioScene()->SetIsVoiceDetected(true);
    voice->Update(0.016f);
    voice->OnButtonUnpress(nullptr, nullptr, VoiceControlComponent::kTalkButton);
    EXPECT_FALSE(writer->GetIsCollecting());
    // Core's runner, made without torch mode, answers the empty text, which still arrives.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    VoiceCmd::VoiceCommandManager* grammar = core.GetVoiceCommandManager();
    EXPECT_EQ(grammar->GetLastText(), "");
    voice->ProcessTranscript("Open, Mask?");
    EXPECT_EQ(grammar->GetLastText(), "open mask");

    // The radial views and the virtual display are one and the same.
    host.SetViewVisible(11, true);
    EXPECT_TRUE(host.IsViewVisible(11));
    host.SetActiveRadialSections(0b1010u, true);
    EXPECT_EQ(core.GetVirtualDisplay()->GetActiveRadialSections(true), 0b1010u);
    VoiceControlComponent::ResetSharedState();
}
