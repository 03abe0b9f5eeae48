// The project-feature and settings commands on a Core with generated projects: one
// project alone, with an attached project bound to it, and with the attached one current.
#include "VoiceCommandCoreFixture.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"
#include "studio/ConfettiManager.h"
#include "studio/Podium.h"
#include "support/LogCapture.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <vector>

namespace
{
enum class Setup
{
    Alone,
    AttachedBound,
    AttachedCurrent,
};

// The GUI actions raised on a mask.
struct ActionLog : EventReceiver<Qe::BasicEvents::GUIAction>
{
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override
    {
        actions.push_back(event.action);
    }
    std::vector<std::string> actions;
};

class ProjectCommands : public VoiceTest::CoreFixture, public ::testing::WithParamInterface<Setup>
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_main = &Open("main");
        if (GetParam() != Setup::Alone)
            m_attached = &Attach("attached", GetParam() == Setup::AttachedCurrent);
    }
    VoxelProject* m_main = nullptr;
    VoxelProject* m_attached = nullptr;
};
} // namespace

TEST_P(ProjectCommands, SwitchesActOnTheCurrentProjectAndTheBoundOne)
{
    VoxelProject* current = m_core->GetCurrentProject();
    ASSERT_EQ(current, GetParam() == Setup::AttachedCurrent ? m_attached : m_main);
    CountingPointManager* points = current->GetCountingPointManager();
    ASSERT_TRUE(points->GetShowCount());
    EXPECT_EQ(Say("toggle counting points"), "Counting Points turned off");
    EXPECT_FALSE(points->GetShowCount());
    EXPECT_EQ(Say("hide counting points"), "Already hiding counting points");
    EXPECT_EQ(Say("show counting points"), "Counting Points turned on");
    EXPECT_EQ(Say("counting points"), "I didn't catch that. Try to say: \"Show counting points\"");
    EXPECT_TRUE(points->GetShowCount());

    // Traces: the current project's, and the attached project's while it is bound.
    current->GetSWCManager()->SetShowSWC(true);
    if (m_attached)
        m_attached->GetSWCManager()->SetShowSWC(true);
    EXPECT_EQ(Say("show the traces"), "Already showing traces");
    EXPECT_EQ(Say("hide the traces"), "Traces turned off");
    EXPECT_FALSE(current->GetSWCManager()->GetShowSWC());
    if (GetParam() == Setup::AttachedBound)
    {
        EXPECT_FALSE(m_attached->GetSWCManager()->GetShowSWC());
    }
    if (GetParam() == Setup::AttachedCurrent)
    {
        EXPECT_TRUE(m_main->GetSWCManager()->GetShowSWC()) << "the main project is not current";
    }

    // One frame has no tracks, whatever the word.
    EXPECT_EQ(Say("show the tracks"), "Tracks are not enabled for non-timeseries projects");
    EXPECT_EQ(Say("toggle the tracks"), "Tracks are not enabled for non-timeseries projects");

    // Cut planes reset and publish ten empty planes (stored in the world state while the
    // client runs alone).
    StateSync::WorldState& world = *m_core->GetWorldState();
    world.Set(StateSync::WorldStateBlock::Cutplanes + 16 * 3, glm::vec4(1, 0, 0, 2));
    EXPECT_EQ(Say("reset the cut planes"), "Cutplanes reset");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(world.Get<glm::vec4>(StateSync::WorldStateBlock::Cutplanes + 16 * i),
                  glm::vec4(0.0f))
            << i;
}

TEST_P(ProjectCommands, CloseThePromptsAndCancelKeepsTheProject)
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    EXPECT_EQ(Say("close the project"), "");
    GuiElement* prompt = menus->GetPromptRoot();
    ASSERT_NE(prompt, nullptr);
    auto* title = dynamic_cast<Label*>(prompt->FindChild("promptTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), "Exit the project?");
    EXPECT_EQ(dynamic_cast<Label*>(prompt->FindChild("option1Label"))->GetText(), "Cancel");
    EXPECT_EQ(dynamic_cast<Label*>(prompt->FindChild("option3Label"))->GetText(), "Save & Exit");
    Qe::BasicEvents::GUIAction cancel;
    cancel.action = "promptOption1";
    m_core->GetEventManager()->Dispatch(cancel, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(m_core->GetProject(), m_main);
    EXPECT_EQ(m_core->GetAttachedProject(), m_attached);
    menus->OnTick(0.016f);
}

TEST_P(ProjectCommands, SettingsAreStoredAndAnswered)
{
    ConfigManager::SetBoolVariable("enableSubtitles", false);
    EXPECT_EQ(Say("turn on the subtitles"), "Subtitles turned on");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("enableSubtitles"));
    EXPECT_EQ(Say("turn on the subtitles"), "Subtitles already enabled");
    const bool demo = ConfigManager::GetBoolVariable("demoMode");
    EXPECT_EQ(Say("toggle demo mode"), std::string("Demo Mode turned ") + (demo ? "off" : "on"));
    EXPECT_EQ(ConfigManager::GetBoolVariable("demoMode"), !demo);
    EXPECT_EQ(Say("toggle demo mode"), std::string("Demo Mode turned ") + (demo ? "on" : "off"));
    EXPECT_EQ(Say("the bounding box"),
              "I didn't catch that. Try to say: \"Turn off bounding box\"");
    ConfigManager::SetBoolVariable("renderMeshBackFaces", false);
    EXPECT_EQ(Say("render inside of meshes on"), "Render Inside of Surfaces turned on");
    EXPECT_EQ(Say("turn on the sublabels"),
              "I didn\u2019t catch that. I heard: \"turn on the sublabels\"");

    ::Podium* podium = m_core->GetPodium();
    EXPECT_EQ(Say("turn on the podium"), "");
    EXPECT_TRUE(podium->GetIsEnabled());
    EXPECT_EQ(Say("turn on the podium"), "Podium already enabled");
    EXPECT_EQ(Say("celebrate"), "");
    EXPECT_EQ(m_core->GetConfettiManager()->GetBursts().size(), 48u) << "one ring of bursts";
    EXPECT_EQ(Say("reset the room"), "Room reset");

    ActionLog help;
    ActionLog commands;
    m_core->GetEventManager()->AddListener(&help, 2);
    m_core->GetEventManager()->AddListener(&commands, 1);
    EXPECT_EQ(Say("what can i say"), "");
    EXPECT_NE(std::find(help.actions.begin(), help.actions.end(), "tutorials"), help.actions.end());
    EXPECT_NE(std::find(commands.actions.begin(), commands.actions.end(), "button_commandsTab"),
              commands.actions.end());
    m_core->GetEventManager()->RemoveListener(&help);
    m_core->GetEventManager()->RemoveListener(&commands);
}

INSTANTIATE_TEST_SUITE_P(Projects, ProjectCommands,
                         ::testing::Values(Setup::Alone, Setup::AttachedBound,
                                           Setup::AttachedCurrent),
                         [](const ::testing::TestParamInfo<Setup>& info)
                         {
                             switch (info.param)
                             {
                             case Setup::Alone:
                                 return "Alone";
                             case Setup::AttachedBound:
                                 return "AttachedBound";
                             case Setup::AttachedCurrent:
                                 return "AttachedCurrent";
                             }
                             return "";
                         });

namespace
{
using PhraseCommands = VoiceTest::CoreFixture;
} // namespace

// Every phrase the recogniser can answer runs a command on a two-channel project: none is
// answered as not understood.
TEST_F(PhraseCommands, EveryGeneratedPhraseRunsACommand)
{
    Open("phrases", ProjectIO::UINT8, 2, 1);
    VeTest::LogCapture log;
    for (const VoiceCmd::Grammar::Phrase& phrase : VoiceCmd::Grammar::Phrases())
    {
        const std::string answer = Say(phrase.text);
        EXPECT_NE(answer.rfind("I didn", 0), 0u) << phrase.text << ": " << answer;
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    EXPECT_FALSE(log.Contains("Unknown voice command")) << log.Text();
}
