// The voice road through the application's own components: a tool's voice component records
// into Core's wave writer, hears Core's audio scene, transcribes through Core's speech runner
// and hands the text to Core's voice-command grammar.
#include "audio/AudioScene.h"
#include "audio/wavewriter/WaveWriter.h"
#include "core/Core.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qevr/PlainController.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/components/VoiceControlComponent.h"
#include "veapplication/detail/CoreToolchainHost.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

TEST(CoreToolchainGuidance, ARecordedCommandReachesTheGrammarOfCore)
{
    VeTest::EngineScene scene(16, 16);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    // The grammar keeps its log of sentences in the data folder.
    VeTest::TempDir data;
    VeTest::ScopedEnv dataHome("XDG_DATA_HOME", data.Path().c_str());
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
    // The cleaned sentence reaches the grammar, which names no command for it.
    VeTest::LogCapture log;
    voice->ProcessTranscript("Open, Pizza?");
    EXPECT_TRUE(log.Contains("Unknown voice command: open pizza")) << log.Text();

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

TEST(CoreToolchainGuidance, EachHandPointsAtThePanelAsItsOwnCursor)
{
    VeTest::EngineScene scene(16, 16);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    VeTest::ConfigSandbox config;
    Core core(glm::ivec2(96, 96), true);
    CoreToolchainHost host(&core);
    Qe::Camera* camera = core.GetCamera();
    camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera->SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
    camera->LookAt(glm::vec3(0.0f, 1.0f, 1.7f));
    camera->UpdateViewMatrix();
    VirtualDisplay* display = core.GetVirtualDisplay();
    display->SetViewVisible(6, false);
    display->ResetPosition(false, true);
    display->Update(0.0f);

    // Both controllers at the eye, tilted up by the pointer's tilt so that the rays run level
    // toward the panel.
    const glm::mat4 level =
        glm::rotate(glm::mat4(1.0f), glm::radians(120.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    auto right = std::make_shared<Qe::VR::PlainController>("right");
    auto left = std::make_shared<Qe::VR::PlainController>("left");
    right->SetIsRight(true);
    for (const auto& hand : {right, left})
    {
        hand->SetOrientation(level);
        hand->SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
    }
    host.SetDisplayControllers(right, left);
    const PanelHit fromRight = host.GetDisplayIntersection(right, true);
    const PanelHit fromLeft = host.GetDisplayIntersection(left, true);
    EXPECT_EQ(fromRight.view, 0);
    EXPECT_TRUE(fromRight.IsHit());
    EXPECT_EQ(fromRight.cursor, 0) << "the right hand is the primary";
    EXPECT_EQ(fromLeft.cursor, 1);
    host.DisplayCursorMove(fromLeft);
    EXPECT_EQ(host.GetPrevIntersection(1), 0);
    EXPECT_EQ(host.GetPrevIntersection(0), -1);
    host.ReleaseCursor(1);
    EXPECT_EQ(host.GetPrevIntersection(1), -1);
    // The menu closed, the main panel takes no ray.
    EXPECT_FALSE(host.GetDisplayIntersection(right, false).IsHit());
    host.SetDisplayControllers(nullptr, nullptr);
}
