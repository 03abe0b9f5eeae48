#include "menustates/help/HelpMenuState.h"

#include "../MenuFixture.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "hud/HUD.h"
#include "platform/UrlOpener.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qescene/RenderProxy.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "taskmanager/TaskManager.h"

namespace
{
// Notes the addresses instead of starting a browser.
class RecordingUrlOpener : public Platform::UrlOpener
{
public:
    bool Open(const std::string& address) override
    {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

class HelpMenuTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        m_opener = std::make_shared<RecordingUrlOpener>();
        m_previousOpener = Platform::UrlOpeners().Install(m_opener);
        Start("");
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
        m_state = m_menus->PushState<HelpMenuState>();
    }
    void TearDown() override
    {
        if (m_opener)
            Platform::UrlOpeners().Install(m_previousOpener);
        MenuFixture::TearDown();
    }
    GuiElement* Find(const char* name) const { return m_state->GetRoot()->FindChild(name); }
    void Answer(const char* option)
    {
        SendAction(option, "", VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    static glm::vec4 Colour(GuiElement* element) { return element->GetRenderProxy().GetColor(); }
    static bool Enabled(GuiElement* element)
    {
        auto* widget = dynamic_cast<GuiWidget*>(element);
        return widget && widget->IsEnabled();
    }

    HelpMenuState* m_state = nullptr;
    std::shared_ptr<RecordingUrlOpener> m_opener;
    std::shared_ptr<Platform::UrlOpener> m_previousOpener;
};

TEST_F(HelpMenuTest, TheTutorialRowsStandEightyFivePointsApart)
{
    EXPECT_EQ(m_state->GetMenuID(), IState::Help);
    auto* list = dynamic_cast<ScrollWindow*>(Find("TutorialsScrollList"));
    ASSERT_NE(list, nullptr);
    const char* const titles[] = {"Introduction",       "Basic Controls",       "Menu Management",
                                  "Visualization Menu", "Tools and Tool Menus", "Delete Mode"};
    ASSERT_EQ(list->GetChildCount(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        GuiElement* row = list->GetChild(i);
        ASSERT_GE(row->GetLayoutRules().size(), 3u);
        EXPECT_EQ(row->GetLayoutRules()[1].kind, LayoutRule::Top);
        EXPECT_EQ(row->GetLayoutRules()[1].value, 85.0f * float(i)) << i;
        auto* button = dynamic_cast<GuiWidget*>(row->FindChild(titles[i]));
        ASSERT_NE(button, nullptr) << titles[i];
        EXPECT_EQ(button->GetArgument(), std::string("training/") + titles[i] + ".vep");
        EXPECT_EQ(Text(row->FindChild("ButtonLabel")), titles[i]);
    }
    EXPECT_EQ(list->GetChild(5)->GetLayoutRules()[1].value, 425.0f);
    EXPECT_EQ(list->GetContentLength(), 510.0f);
    EXPECT_EQ(list->GetSnapInterval(), 85.0f);
    auto* commands = dynamic_cast<ScrollWindow*>(Find("CommandsScrollList"));
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->GetSnapInterval(), std::numeric_limits<float>::min());
    auto* slider = dynamic_cast<Slider*>(Find("ExampleSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.5f);
}

TEST_F(HelpMenuTest, TheTabsSwitchAndTheHiddenTutorialsCannotBeClicked)
{
    m_menus->OnTick(0.016f);
    GuiElement* tutorials = Find("button_tutorialTab");
    GuiElement* commands = Find("button_commandsTab");
    EXPECT_TRUE(Find("TutorialsTab")->IsVisible());
    EXPECT_FALSE(Find("CommandsTab")->IsVisible());
    EXPECT_EQ(Colour(tutorials), ThemeColour("Background"));
    EXPECT_EQ(Colour(commands), ThemeColour("Transparent"));
    EXPECT_EQ(Text(Find("TutorialsLabel")), "<b>Tutorials</b>");
    GuiElement* firstRow = Find("Introduction");
    EXPECT_TRUE(Enabled(firstRow));

    SendAction("button_commandsTab");
    m_menus->OnTick(0.016f);
    EXPECT_FALSE(Find("TutorialsTab")->IsVisible());
    EXPECT_TRUE(Find("CommandsTab")->IsVisible());
    EXPECT_FALSE(Enabled(firstRow));
    EXPECT_EQ(Colour(commands), ThemeColour("Background"));
    EXPECT_EQ(Colour(tutorials), ThemeColour("Transparent"));
    EXPECT_EQ(Text(Find("TutorialsLabel")), "Tutorials");
    EXPECT_EQ(Text(Find("CommandsLabel")), "<b>Commands</b>");

    SendAction("button_tutorialsTab");
    m_menus->OnTick(0.016f);
    EXPECT_TRUE(Find("TutorialsTab")->IsVisible());
    EXPECT_TRUE(Enabled(firstRow));
    EXPECT_EQ(Text(Find("CommandsLabel")), "Commands");
    EXPECT_EQ(Text(Find("TutorialsLabel")), "<b>Tutorials</b>");
}

TEST_F(HelpMenuTest, CloseHidesTheViewAndExitPopsTheState)
{
    SendAction("close_menu");
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kMainView));
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
    SendAction("help_exit");
    EXPECT_FALSE(m_menus->IsGivenState(IState::Help));
}

TEST_F(HelpMenuTest, OpenAfterTheQuestionHandsThePageToTheBrowserOnce)
{
    const struct
    {
        const char* action;
        const char* title;
        const char* address;
    } cases[] = {{"online_tutorials", "Open online tutorials?", HelpMenuState::kTutorialsAddress},
                 {"online_commands", "Open online command list?", HelpMenuState::kCommandsAddress}};
    for (const auto& c : cases)
    {
        m_opener->opened.clear();
        SendAction(c.action);
        ASSERT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt)) << c.action;
        GuiElement* prompt = m_menus->GetPromptRoot();
        EXPECT_EQ(Text(prompt->FindChild("promptTitle")), c.title);
        EXPECT_EQ(Text(prompt->FindChild("promptLabel")),
                  "A browser window will be opened outside of VR.");
        // While the question stands a second ask shows nothing more.
        SendAction(c.action);
        Answer("promptOption1");
        EXPECT_TRUE(m_opener->opened.empty()) << "Cancel opens nothing";

        SendAction(c.action);
        Answer("promptOption2");
        EXPECT_EQ(m_opener->opened, std::vector<std::string>{c.address});
        ASSERT_NE(m_core->GetHUD(), nullptr);
        EXPECT_TRUE(m_core->GetHUD()->IsShowingText());
        EXPECT_EQ(m_menus->GetFrontState(), m_state);
    }
}

TEST_F(HelpMenuTest, TheStateWarnsOnlyOfItsOwnUnknownActions)
{
    VeTest::LogCapture log;
    SendAction("not_a_help_action", "", 2);
    EXPECT_FALSE(log.Contains("Unknown event"));
    SendAction("not_a_help_action");
    EXPECT_TRUE(log.Contains("Unknown event: not_a_help_action"));
    // Playing a tutorial reaches the presentation player without touching the stack.
    SendAction("help_menu_action", "training/Introduction.vep");
    EXPECT_EQ(m_menus->GetFrontState(), m_state);
}

TEST(HelpMenuTutorials, TheSixTutorialsShipAsPresentationsNamedAfterTheirRows)
{
    VeTest::EngineSandbox sandbox{std::filesystem::path()};
    PresentationLibrary library;
    for (const char* title : {"Introduction", "Basic Controls", "Menu Management",
                              "Visualization Menu", "Tools and Tool Menus", "Delete Mode"})
    {
        const std::filesystem::path file =
            VE_GENERATED_DATA_DIR / "training" / (std::string(title) + ".vep");
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
        ASSERT_TRUE(library.ImportFile(file)) << file;
        const PresentationFile presentation = library.GetPresentationFile(title);
        EXPECT_EQ(presentation.header.title, title);
        EXPECT_EQ(presentation.header.GetVersion(), PresentationFile::k_currentVersion);
        EXPECT_FALSE(presentation.header.description.empty());
    }
}
} // namespace
