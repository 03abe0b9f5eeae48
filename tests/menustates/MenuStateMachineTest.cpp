#include "menustates/MenuStateMachine.h"
#include "MenuFixture.h"

#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "inputmanager/InputManager.h"
#include "menustates/ChannelToggleList.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/ProjectViewerMenuState.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/PlainController.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// What the probe states did, in order.
std::vector<std::string> g_journal;

// A document that notes under which mask it is attached.
class ProbeDocument : public GuiElement
{
public:
    void RegisterInput(Qe::EventManager*, uint64_t mask) override { attachedMask = mask; }
    void UnregisterInput() override { attachedMask = 0; }
    void Draw(const glm::mat4&, bool) override { ++draws; }
    uint64_t attachedMask = 0;
    int draws = 0;
};

// A state with a document and a key, which journals its life.
class ProbeState : public IState
{
public:
    static constexpr int32_t kKey = 70;

    ProbeState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
    }
    ~ProbeState() override { g_journal.push_back("deleted " + m_name); }
    void Load() override
    {
        m_name = "probe" + std::to_string(GetMachine()->GetStateCount() - 1);
        g_journal.push_back("load " + m_name);
        m_root = document = new ProbeDocument();
        BindKeyFunction(GetInputManager(), kKey, 1, this, [this] { ++keys; });
    }
    void Exit() override { g_journal.push_back("exit " + m_name); }
    MenuID GetMenuID() const override { return id; }
    bool IsBlocked() const { return m_blocked; }

    ProbeDocument* document = nullptr;
    int keys = 0;
    MenuID id = Help;
    std::string m_name;
};

// A state that asks for another push while it loads (the volume action menu opening its
// review menu does so).
class NestingState : public ProbeState
{
public:
    NestingState(MenuStateMachine* machine, bool mostDerived) : ProbeState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
    }
    void Load() override
    {
        ProbeState::Load();
        inner = GetMachine()->PushState<ProbeState>();
        g_journal.push_back("pushed inside load");
    }
    ProbeState* inner = nullptr;
};

// A state with the default id above the project viewer (as the mesh review state is).
class DefaultIdState : public ProbeState
{
public:
    DefaultIdState(MenuStateMachine* machine, bool mostDerived) : ProbeState(machine, false)
    {
        if (mostDerived)
            m_blocked = false;
        id = Default;
    }
};
} // namespace

class MenuStateMachineTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        m_input = m_core->GetInputManager();
        g_journal.clear();
    }
    void TearDown() override
    {
        MenuFixture::TearDown();
        g_journal.clear();
    }

    InputManager* m_input = nullptr;

    // A press of a prompt button as the prompt view delivers it.
    void PressPromptOption(const char* action)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        m_core->GetEventManager()->Dispatch(event,
                                            VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    }
};

TEST_F(MenuStateMachineTest, PushPauseResumePopAndReset)
{
    testing::internal::CaptureStdout();
    m_menus->PushState<DefaultMenuState>();
    ProbeState* lower = m_menus->PushState<ProbeState>();
    EXPECT_EQ(lower->document->attachedMask, 1u);
    ProbeState* upper = m_menus->PushState<ProbeState>();
    const std::string pushed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pushed, "PushState: 0\nPushState: 1\nPushState: 2\n");
    EXPECT_EQ(m_menus->GetFrontState(), upper);

    // The covered state is blocked, detached and deaf to its key, which stays bound.
    EXPECT_TRUE(lower->IsBlocked());
    EXPECT_EQ(lower->document->attachedMask, 0u);
    m_input->Dispatch(ProbeState::kKey, 1);
    EXPECT_EQ(lower->keys, 0);
    EXPECT_EQ(upper->keys, 1);
    EXPECT_EQ(m_input->GetBindingCount(ProbeState::kKey), 2u);

    // Popped, the upper state exits and loses its key at once and goes at the next tick.
    testing::internal::CaptureStdout();
    m_menus->PopState();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PopState: 3\n");
    EXPECT_EQ(g_journal.back(), "exit probe2");
    EXPECT_FALSE(m_menus->IsDeleteComplete());
    EXPECT_FALSE(lower->IsBlocked());
    EXPECT_EQ(lower->document->attachedMask, 1u);
    m_input->Dispatch(ProbeState::kKey, 1);
    EXPECT_EQ(lower->keys, 1);
    EXPECT_EQ(m_input->GetBindingCount(ProbeState::kKey), 1u);
    m_menus->OnTick(0.016f);
    EXPECT_EQ(g_journal.back(), "deleted probe2");
    EXPECT_TRUE(m_menus->IsDeleteComplete());
    m_menus->OnTick(0.016f);
    EXPECT_TRUE(m_menus->IsDeleteComplete()) << "a tick with nothing to delete keeps it";

    // The last state stays; Reset deletes at once.
    m_menus->PopState();
    m_menus->PopState();
    m_menus->PopState();
    EXPECT_TRUE(m_menus->IsBaseState());
    EXPECT_TRUE(m_menus->IsGivenState(IState::Default));
    m_menus->PushState<ProbeState>();
    g_journal.clear();
    m_menus->Reset();
    EXPECT_EQ(m_menus->GetStateCount(), 0u);
    EXPECT_FALSE(m_menus->IsGivenState(IState::Default));
    EXPECT_EQ(g_journal, (std::vector<std::string>{"exit probe1", "deleted probe1"}));
    m_menus->OnTick(0.016f); // an empty stack ticks nothing
}

TEST_F(MenuStateMachineTest, APushAskedForWhileLoadingRunsAfterTheOuterPush)
{
    m_menus->PushState<DefaultMenuState>();
    NestingState* outer = m_menus->PushState<NestingState>();
    ASSERT_EQ(m_menus->GetStateCount(), 3u);
    EXPECT_EQ(m_menus->GetFrontState(), outer->inner);
    EXPECT_EQ(g_journal,
              (std::vector<std::string>{"load probe1", "pushed inside load", "load probe2"}));
    // The outer state is the one covered: blocked and detached, its document not
    // re-attached behind the inner one.
    EXPECT_TRUE(outer->IsBlocked());
    EXPECT_EQ(outer->document->attachedMask, 0u);
    EXPECT_EQ(outer->inner->document->attachedMask, 1u);
}

TEST_F(MenuStateMachineTest, TheMenuButtonOpensTheMenuOfTheFrontState)
{
    m_menus->PushState<DefaultMenuState>();
    m_menus->SetMenuButtonEnabled(false);
    m_menus->OnMenuButton();
    EXPECT_FALSE(m_menus->IsMenuOpen());
    EXPECT_EQ(m_menus->GetStateCount(), 1u);

    m_menus->SetMenuButtonEnabled(true);
    m_core->GetVirtualDisplay()->SetViewVisible(VirtualDisplay::kToolList, true);
    m_menus->OnMenuButton();
    EXPECT_TRUE(m_menus->IsMenuOpen());
    EXPECT_TRUE(m_menus->IsGivenState(IState::MainMenu));
    EXPECT_FALSE(m_core->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kToolList));
    m_menus->OnMenuButton();
    EXPECT_FALSE(m_menus->IsMenuOpen());
    EXPECT_EQ(m_menus->GetStateCount(), 2u) << "other states only toggle the menu";

    m_menus->PopToBaseState();
    m_menus->PushState<ProjectViewerMenuState>();
    m_menus->OnMenuButton();
    EXPECT_TRUE(m_menus->IsGivenState(IState::DenseVoxelAction));
}

TEST_F(MenuStateMachineTest, ReleasingControlInDemoModeActsWithDemoModeOffAndRestoresIt)
{
    m_menus->PushState<DefaultMenuState>();
    ConfigManager::SetBoolVariable("demoMode", true);
    m_input->Dispatch(36, 2);
    EXPECT_TRUE(m_menus->IsMenuOpen());
    EXPECT_TRUE(m_menus->IsGivenState(IState::MainMenu));
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    const std::string saved = VeTest::ReadText(ConfigFiles::GetSettingsFolder() / "config.xml");
    EXPECT_NE(saved.find("demoMode"), std::string::npos);
    m_menus->SetMenuButtonEnabled(false);
    m_input->Dispatch(37, 2);
    EXPECT_TRUE(m_menus->IsMenuOpen()) << "a disabled button ignores Control too";
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    ConfigManager::SetBoolVariable("demoMode", false);
}

TEST_F(MenuStateMachineTest, TheProjectViewerTurnsItsProjectWithTheKeypad)
{
    m_menus->PushState<DefaultMenuState>();
    m_menus->PushState<ProjectViewerMenuState>();
    ASSERT_NE(m_core->GetProject(), nullptr);
    ITransformation* transformation = m_core->GetProject()->GetTransformation();
    ASSERT_NE(transformation, nullptr);
    const glm::mat4 before = transformation->GetRotation();

    m_input->Dispatch(59, 1); // keypad 4
    for (int i = 0; i < 5; ++i)
        m_menus->OnTick(0.1f);
    m_input->Dispatch(59, 2);
    m_menus->OnTick(0.1f);
    const glm::mat4 expected =
        before * glm::rotate(glm::mat4(1.0f), -0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::mat4 turned = transformation->GetRotation();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(turned[c][r], expected[c][r], 1e-5f);

    // Both keys of an axis cancel; a covered viewer does not turn.
    m_input->Dispatch(57, 1);
    m_input->Dispatch(63, 1);
    m_menus->OnTick(0.25f);
    m_input->Dispatch(57, 2);
    m_input->Dispatch(63, 2);
    m_menus->PushState<ProbeState>();
    m_input->Dispatch(56, 1);
    m_menus->OnTick(0.25f);
    const glm::mat4 after = transformation->GetRotation();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(after[c][r], expected[c][r], 1e-5f);
}

TEST_F(MenuStateMachineTest, ClosingAProjectPopsUntilItsViewerHasLeft)
{
    m_menus->PushState<DefaultMenuState>();
    for (int round = 0; round < 3; ++round)
    {
        m_menus->PushState<ProjectViewerMenuState>();
        ASSERT_NE(m_core->GetProject(), nullptr);
        m_menus->PushState<DefaultIdState>();
        m_menus->CloseProject();
        EXPECT_EQ(m_core->GetProject(), nullptr) << "round " << round;
        EXPECT_TRUE(m_menus->IsGivenState(IState::MainMenu));
        EXPECT_EQ(m_menus->GetStateCount(), 2u) << "round " << round;
        m_menus->PopToBaseState();
        m_menus->OnTick(0.016f);
    }
    EXPECT_TRUE(m_menus->IsBaseState());
}

TEST_F(MenuStateMachineTest, AViewerWithoutAProjectMakesWayForTheMainMenu)
{
    m_menus->PushState<DefaultMenuState>();
    m_menus->PushState<ProjectViewerMenuState>();
    m_core->CloseProjects();
    m_menus->OnTick(0.016f);
    EXPECT_EQ(m_menus->GetStateCount(), 2u);
    EXPECT_TRUE(m_menus->IsGivenState(IState::MainMenu));
}

TEST_F(MenuStateMachineTest, APromptTimerHidesThePromptInTheTickItRunsOut)
{
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    m_menus->PushState<DefaultMenuState>();
    display->SetViewVisible(VirtualDisplay::kPrompt, true);
    m_menus->SetPromptTimer(0.5f);
    m_menus->OnTick(0.25f);
    EXPECT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt));
    m_menus->OnTick(0.25f);
    EXPECT_FALSE(display->IsViewVisible(VirtualDisplay::kPrompt));
    display->SetViewVisible(VirtualDisplay::kPrompt, true);
    m_menus->OnTick(0.25f);
    EXPECT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt)) << "a spent timer is left alone";
}

TEST_F(MenuStateMachineTest, TheWristMenuShowsForTwoChannelsOrMoreUnlessHidden)
{
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    display->SetControllers(std::make_shared<Qe::VR::PlainController>("right"),
                            std::make_shared<Qe::VR::PlainController>("left"));
    // Each row: channels, hidden, shown, the wrist target's width (50 x 3.5 x channels / 4).
    const struct
    {
        int channels;
        bool hide;
        bool shown;
        int width;
    } cases[] = {{1, false, false, 0},
                 {5, true, false, 0},
                 {3, false, true, 131},
                 {4, false, true, 175},
                 {5, false, true, 218}};
    for (const auto& c : cases)
    {
        display->SetViewVisible(VirtualDisplay::kWristMenu, !c.shown);
        m_menus->ReloadWristMenu(c.channels, c.hide);
        EXPECT_EQ(display->IsViewVisible(VirtualDisplay::kWristMenu), c.shown)
            << c.channels << " channels";
        GuiElement* wrist = m_menus->GetWristMenuRoot();
        EXPECT_EQ(m_menus->GetWristMenu()->GetPanel(), wrist);
        if (c.shown)
        {
            EXPECT_EQ(display->GetSurface(VirtualDisplay::kWristMenu).width, c.width);
            ASSERT_NE(wrist, nullptr);
            EXPECT_EQ(wrist->FindChild("CheckboxList_1"), nullptr);
            for (int i = 0; i < 4; ++i)
            {
                const bool kept = i < c.channels;
                EXPECT_EQ(wrist->FindChild("Checkbox" + std::to_string(i)) != nullptr, kept);
                EXPECT_EQ(wrist->FindChild("Label" + std::to_string(i)) != nullptr, kept);
            }
            EXPECT_EQ(wrist->FindChild("Checkbox0")->GetEventMask(), 32u);
        }
        else
        {
            EXPECT_EQ(wrist, nullptr);
        }
        m_menus->OnTick(0.016f);
    }
    display->SetControllers(nullptr, nullptr);
}

TEST_F(MenuStateMachineTest, TheFrontDocumentIsRenderedWhileTheMenuIsOpenOrAToolMenuLocked)
{
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    m_menus->PushState<DefaultMenuState>();
    ProbeState* state = m_menus->PushState<ProbeState>();
    m_menus->OnUIPreRender();
    EXPECT_EQ(state->document->draws, 0);
    display->SetViewLocked(VirtualDisplay::kRightToolMenu, true);
    m_menus->OnUIPreRender();
    EXPECT_EQ(state->document->draws, 1);
    display->SetViewLocked(VirtualDisplay::kRightToolMenu, false);
    m_menus->SetIsMenuOpen(true, false);
    m_menus->OnUIPreRender();
    EXPECT_EQ(state->document->draws, 2);
    display->SetViewVisible(VirtualDisplay::kMainView, false);
    m_menus->OnUIPreRender();
    EXPECT_EQ(state->document->draws, 2) << "a hidden view is not rendered";
}

TEST_F(MenuStateMachineTest, AQuestionShowsItsButtonsAndTheAnswerRunsInTheNextFrame)
{
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    ConfirmationPrompt* prompt = m_core->GetConfirmationPrompt();
    m_menus->PushState<DefaultMenuState>();
    std::vector<std::string> answers;
    prompt->SetMessage("Indicate what to do with the generated points.", "Save the results?");
    prompt->SetFirstButtonText("Save");
    prompt->SetSecondButtonText("Cancel");
    prompt->SetFirstButtonCallback([&] { answers.push_back("save"); });
    prompt->SetSecondButtonCallback([&] { answers.push_back("cancel"); });
    prompt->Show();
    ASSERT_TRUE(prompt->IsShowing());
    ASSERT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt));
    GuiElement* root = m_menus->GetPromptRoot();
    ASSERT_NE(root, nullptr);
    auto text = [&](const char* name)
    { return dynamic_cast<Label*>(root->FindChild(name))->GetText(); };
    auto rule = [&](const char* name, int32_t kind)
    {
        for (const LayoutRule& r : root->FindChild(name)->GetLayoutRules())
            if (r.kind == kind)
                return r.value;
        return -1.0f;
    };
    EXPECT_EQ(text("option2Label"), "Save") << "the first button is the second option";
    EXPECT_EQ(text("option1Label"), "Cancel");
    EXPECT_EQ(text("promptTitle"), "Save the results?");
    EXPECT_EQ(rule("Option1Button", LayoutRule::Width), 400.0f);
    EXPECT_EQ(rule("Option2Button", LayoutRule::Width), 400.0f);
    EXPECT_EQ(rule("Option2Button", LayoutRule::Left), 500.0f);
    EXPECT_FALSE(root->FindChild("Option3Button")->IsVisible());
    EXPECT_FALSE(root->FindChild("Icon")->IsVisible());
    EXPECT_NEAR(display->GetPromptHeight(), 0.175f, 1e-6f);

    // A second question is refused and leaves the first as it is.
    EXPECT_FALSE(m_menus->ShowPrompt(
        "x", "y", "a", "b", "c", [] {}, [] {}, [] {}));
    EXPECT_EQ(m_menus->GetPromptRoot(), root);

    // The answer hides the prompt at once and runs among the next frame's main-thread jobs.
    PressPromptOption("promptOption2");
    EXPECT_FALSE(display->IsViewVisible(VirtualDisplay::kPrompt));
    EXPECT_TRUE(answers.empty());
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(answers, (std::vector<std::string>{"save"}));
    EXPECT_FALSE(prompt->IsShowing());
    EXPECT_TRUE(prompt->GetText().empty()) << "answered, the prompt is reset";

    // Three options narrow the first two.
    EXPECT_TRUE(m_menus->ShowPrompt(
        "", "Save the photo?", "Show on TV", "Cancel", "Save", [] {}, [] {}, [] {}));
    root = m_menus->GetPromptRoot();
    EXPECT_EQ(rule("Option1Button", LayoutRule::Width), 270.0f);
    EXPECT_EQ(rule("Option2Button", LayoutRule::Left), 355.0f);
    EXPECT_TRUE(root->FindChild("Option3Button")->IsVisible());
    m_menus->OnTick(0.016f); // the first question's document goes now
}

TEST_F(MenuStateMachineTest, ARefusedQuestionIsNotLeftPendingAndAnAnswerMayAskAgain)
{
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    ConfirmationPrompt* prompt = m_core->GetConfirmationPrompt();
    m_menus->PushState<DefaultMenuState>();
    ASSERT_TRUE(m_menus->ShowPrompt("Saved", 1.5f));
    prompt->SetMessage("", "Delete?");
    prompt->SetFirstButtonCallback([] {});
    prompt->Show();
    EXPECT_FALSE(prompt->IsShowing()) << "refused while the notice is up";

    // The notice goes after its time; then a question whose answer asks the next one.
    m_menus->OnTick(1.0f);
    EXPECT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt));
    m_menus->OnTick(0.5f);
    EXPECT_FALSE(display->IsViewVisible(VirtualDisplay::kPrompt));
    prompt->SetMessage("", "Delete?");
    prompt->SetFirstButtonText("Delete");
    prompt->SetFirstButtonCallback(
        [&]
        {
            prompt->SetMessage("", "Really?");
            prompt->SetFirstButtonText("Yes");
            prompt->SetFirstButtonCallback([] {});
            prompt->Show();
        });
    prompt->Show();
    PressPromptOption("promptOption2");
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_TRUE(prompt->IsShowing());
    EXPECT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt));
    EXPECT_EQ(dynamic_cast<Label*>(m_menus->GetPromptRoot()->FindChild("promptTitle"))->GetText(),
              "Really?");
    prompt->SetIsShowing(false);
    EXPECT_FALSE(display->IsViewVisible(VirtualDisplay::kPrompt));
}

TEST_F(MenuStateMachineTest, AQuestionIsRenderedIntoThePromptView)
{
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    m_menus->PushState<DefaultMenuState>();
    ASSERT_TRUE(m_menus->ShowPrompt(
        "Indicate what to do with the generated points.", "Save the results?", "Cancel", "Save", "",
        [] {}, [] {}, {}));
    m_menus->OnTick(0.016f);
    m_menus->OnUIPreRender();
    const ViewSurface surface = display->GetSurface(VirtualDisplay::kPrompt);
    ASSERT_EQ(surface.width, 976);
    ASSERT_EQ(surface.height, 447);
    display->GetFrameBuffer(VirtualDisplay::kPrompt)->BindForRead();
    const std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, 976, 447);
    if (const char* folder = std::getenv("VE_TEST_PICTURES"))
    {
        std::ofstream out(std::string(folder) + "/prompt.ppm", std::ios::binary);
        out << "P6\n976 447\n255\n";
        for (int y = 446; y >= 0; --y)
            for (int x = 0; x < 976; ++x)
            {
                const VeTest::RGBA8& p = pixels[size_t(y * 976 + x)];
                out.put(char(p.r)).put(char(p.g)).put(char(p.b));
            }
    }
    // Both buttons are drawn where they were laid out, over the panel's background.
    auto pixelAt = [&](const glm::vec2& centre)
    {
        const int x = int((centre.x / surface.aspect + 1.0f) * 0.5f * 976.0f);
        const int y = int((centre.y + 1.0f) * 0.5f * 447.0f);
        return pixels[size_t(y * 976 + x)];
    };
    GuiElement* root = m_menus->GetPromptRoot();
    const VeTest::RGBA8 background = pixels[size_t(440 * 976 + 5)];
    auto differs = [](const VeTest::RGBA8& a, const VeTest::RGBA8& b)
    {
        return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) +
                   std::abs(int(a.b) - int(b.b)) >
               6;
    };
    for (const char* button : {"Option1Button", "Option2Button"})
    {
        GuiElement* element = root->FindChild(button);
        EXPECT_LT(element->GetCenter().y, 0.0f) << button;
        EXPECT_TRUE(differs(pixelAt(element->GetCenter()), background)) << button;
    }
}

TEST_F(MenuStateMachineTest, TheFixedDocumentsAreLoadedOnceEachUnderTheirViewsMasks)
{
    m_menus->PushState<DefaultMenuState>();
    for (int round = 0; round < 2; ++round)
    {
        m_menus->ReloadToolbar(m_core->GetEventManager());
        m_menus->OnTick(0.016f);
    }
    const struct
    {
        GuiElement* root;
        const char* widget;
        uint64_t mask;
    } documents[] = {{m_menus->GetToolbarRoot(true), "Tool2Button", 256},
                     {m_menus->GetToolbarRoot(false), "Tool2Button", 512},
                     {m_menus->GetToolMenuRoot(true), nullptr, 8},
                     {m_menus->GetToolMenuRoot(false), nullptr, 16},
                     {m_menus->GetPromptRoot(), "Option1Button", 128}};
    for (const auto& d : documents)
    {
        ASSERT_NE(d.root, nullptr) << d.mask;
        if (d.widget)
        {
            EXPECT_EQ(d.root->FindChild(d.widget)->GetEventMask(), d.mask);
        }
    }
    EXPECT_NE(m_menus->GetToolMenuRoot(true)->FindChild("UserContentRight"), nullptr);
    EXPECT_NE(m_menus->GetToolMenuRoot(false)->FindChild("ToolNameLeft"), nullptr);
    for (const char* name : {"Indicator1", "ToolListDropdownButton3", "Tool3Button"})
        EXPECT_NE(m_menus->GetToolbarRoot(true)->FindChild(name), nullptr) << name;
    // The empty prompt shows nothing until a prompt replaces it.
    EXPECT_FALSE(m_core->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
    EXPECT_TRUE(m_menus->ShowPrompt("Done", 1.0f));
}
