// The voice road through the application's own components: a tool's voice component records
// into Core's wave writer, hears Core's audio scene, transcribes through Core's speech runner
// and hands the text to Core's voice-command grammar.
#include "audio/AudioScene.h"
#include "audio/wavewriter/WaveWriter.h"
#include "core/Core.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qevr/PlainController.h"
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
    EXPECT_EQ(writer->GetState(), 1);
    EXPECT_EQ(writer->GetPath(), L"whisperInput/voiceCommand.wav");
    EXPECT_EQ(writer->GetRoot(), Qe::Location::ProgramData);
    // The scene hears no speech here (the microphone road is the audio tests'): the
    // recording ends without a transcription.
    voice->Update(0.016f);
    voice->OnButtonUnpress(nullptr, nullptr, VoiceControlComponent::kTalkButton);
    EXPECT_EQ(writer->GetState(), 0);
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    VoiceCmd::VoiceCommandManager* grammar = core.GetVoiceCommandManager();
    EXPECT_EQ(grammar->GetLastText(), "");
    voice->ProcessTranscript("Open, Mask?");
    EXPECT_EQ(grammar->GetLastText(), "open mask");

    // The radial views and the virtual display are one and the same; a radial view shows
    // only on a controller.
    host.SetViewVisible(11, true);
    EXPECT_FALSE(host.IsViewVisible(11));
    auto primary = std::make_shared<Qe::VR::PlainController>("ctrl_right");
    host.SetDisplayControllers(primary, nullptr);
    EXPECT_TRUE(host.IsViewVisible(11));
    host.SetActiveRadialSections(0b1010u, true);
    EXPECT_EQ(core.GetVirtualDisplay()->GetActiveRadialSections(true), 0b1010);
    host.SetDisplayControllers(nullptr, nullptr);
    VoiceControlComponent::ResetSharedState();
}
