// What the machine's documents send: navigation, slots, the tool list, locks, the pin and
// dragging the panel, and the tool grid of the tool-selection state.
#include "MenuFixture.h"

#include "interactiveobject/InteractiveObject.h"
#include "menustates/ProjectViewerMenuState.h"
#include "menustates/ToolSelectionMenuState.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetexture/TextureManager.h"
#include "support/LogCapture.h"
#include "support/ScopedResources.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/components/DefaultToolObjectMover.h"

#include <filesystem>
#include <fstream>

class MenuEventsTest : public MenuFixture
{
protected:
    void Act(const std::string& action, const std::string& argument = std::string(),
             int32_t pointer = 0, uint64_t mask = 2)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        event.pointer = pointer;
        m_core->GetEventManager()->Dispatch(event, mask);
    }
    bool MainViewShown() const { return m_display->IsViewVisible(VirtualDisplay::kMainView); }
};

TEST_F(MenuEventsTest, TheNavigationBarSwitchesMenusAndTheOpenMenusButtonTogglesThePanel)
{
    Start("");
    const struct
    {
        const char* action;
        IState::MenuID id;
    } rows[] = {{"projects", IState::MainMenu},
                {"tools", IState::ToolSelection},
                {"settings", IState::Config},
                {"tutorials", IState::Help}};
    for (const auto& row : rows)
    {
        m_display->SetViewVisible(VirtualDisplay::kMainView, false);
        Act(row.action);
        EXPECT_TRUE(m_menus->IsGivenState(row.id)) << row.action;
        EXPECT_TRUE(MainViewShown()) << row.action;
        EXPECT_EQ(m_menus->GetStateCount(), 2u) << "popped to the base first: " << row.action;
        Act(row.action);
        EXPECT_FALSE(MainViewShown()) << row.action;
        EXPECT_EQ(m_menus->GetStateCount(), 2u);
        Act(row.action);
        EXPECT_TRUE(MainViewShown()) << row.action;
    }
    // Names are whole and case matters; the project rows need a project.
    for (const char* ignored : {"Projects", "tool", "image_settings", "exit_project"})
    {
        Act(ignored);
        EXPECT_TRUE(m_menus->IsGivenState(IState::Help)) << ignored;
        EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrompt)) << ignored;
    }
}

TEST_F(MenuEventsTest, ASlotButtonOpensItsMenuOrSwitchesTheSlotAndTheDropdownOpensTheList)
{
    Start("");
    ASSERT_EQ(m_toolchain->GetActiveSlot(1), 0u);
    m_display->SetViewVisible(VirtualDisplay::kRightToolMenu, false);
    // Another slot: the menu opens and the hand takes that slot's tool.
    Act("tool2_right", "", 0, 256);
    EXPECT_EQ(m_toolchain->GetActiveSlot(1), 1u);
    EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "CutplaneTool");
    for (int i = 0; i < 6; ++i)
        m_display->Update(0.05f);
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kRightToolMenu));
    // The active slot again: the menu closes.
    Act("tool2_right", "", 0, 256);
    for (int i = 0; i < 6; ++i)
        m_display->Update(0.05f);
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kRightToolMenu));

    // The left hand's dropdown of slot 2: the list serves that hand from that slot.
    Act("tool3_dropdown_left", "", 1, 512);
    EXPECT_EQ(m_toolchain->GetActiveSlot(0), 2u);
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kToolList));
    EXPECT_FALSE(m_display->GetIsToolListPrimary());
    EXPECT_TRUE(Checked(Bar(false, "ToolListDropdownButton3")));
    GuiElement* list = m_menus->GetToolListElement();
    EXPECT_EQ(dynamic_cast<GuiWidget*>(list->GetChild(0))->GetAction(),
              "tool_list_buttom_action_secondary");
    Act("tool_list_buttom_action_secondary", "CutplaneTool", 1, 1024);
    EXPECT_EQ(m_toolchain->GetSecondaryToolName(), "CutplaneTool");
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kToolList));
    EXPECT_FALSE(Checked(Bar(false, "ToolListDropdownButton3")));

    // "None" from the list moves the hand on to its next slot with a tool.
    Act("tool1_dropdown_right", "", 0, 256);
    Act("tool_list_buttom_action_primary", "None", 0, 1024);
    EXPECT_EQ(m_toolchain->GetActiveSlot(1), 1u);
    EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "CutplaneTool");
}

TEST_F(MenuEventsTest, LocksKeepAToolMenuUpAndThePinKeepsThePanelInPlace)
{
    Start("");
    GuiElement* icon =
        m_menus->GetToolMenuRoot(true)->FindChild("LockButtonRight")->FindChild("Icon");
    for (bool locked : {true, false})
    {
        Act("lock_right_tool_menu", "", 0, 8);
        EXPECT_EQ(m_display->IsViewLocked(VirtualDisplay::kRightToolMenu), locked);
        EXPECT_FALSE(m_display->IsViewLocked(VirtualDisplay::kLeftToolMenu));
        EXPECT_EQ(icon->GetRenderProxy().GetMaterial()->m_textures.size(), 1u);
        EXPECT_EQ(icon->GetRenderProxy().GetMaterial()->m_textures[0],
                  TextureManager::Instance().GetTexture(locked ? "lock_visible.pvr" : "visible.pvr",
                                                        false));
    }
    GuiElement* pin = m_menus->GetNavigationBarRoot()->FindChild("PinIcon");
    RenderProxy expected;
    for (bool locked : {true, false})
    {
        Act("lock_menu_position");
        EXPECT_EQ(m_display->GetIsLocationLocked(), locked);
        expected.SetColor(GUILoader::Instance().GetColorVariable(locked ? "Accent" : "OffWhite"));
        EXPECT_EQ(pin->GetRenderProxy().GetColor(), expected.GetColor());
    }
}

TEST_F(MenuEventsTest, TheGrabBarHandsThePanelToThePressingHandsMover)
{
    Start("");
    // The panel is up (its handle is enabled).
    m_menus->SetIsMenuOpen(true, false);
    m_menus->OnTick(0.016f);
    const auto handle = m_display->GetHandleObject();
    ASSERT_NE(handle, nullptr);
    const glm::vec3 before(handle->GetModelMatrix()[3]);
    Qe::BasicEvents::GUIPress press;
    press.action = "move_menu";
    press.pointer = 0;
    m_core->GetEventManager()->Dispatch(press, 2);
    auto* mover = m_toolchain->GetActiveTool(true)->Find<DefaultToolObjectMover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_TRUE(mover->GetGrabState().isGrabbing);
    EXPECT_EQ(mover->GetGrabState().object.lock(), handle);
    EXPECT_FALSE(m_toolchain->GetActiveTool(false)
                     ->Find<DefaultToolObjectMover>()
                     ->GetGrabState()
                     .isGrabbing);
    // The hand moves 0.1 m: so does the handle.
    m_primary->SetPosition(m_primary->GetPosition() + glm::vec3(0.1f, 0.0f, 0.0f));
    m_toolchain->Update(0.016f);
    const glm::vec3 after(handle->GetModelMatrix()[3]);
    EXPECT_NEAR(after.x - before.x, 0.1f, 1e-4f);
    EXPECT_NEAR(after.y - before.y, 0.0f, 1e-4f);
    EXPECT_NEAR(after.z - before.z, 0.0f, 1e-4f);
    Act("move_menu");
}

TEST_F(MenuEventsTest, TheToolGridGivesTheClickingHandItsToolAndMarksBothHands)
{
    std::string tools = ToolElement("ToolSelector", "Tool Selector", -1) +
                        ToolElement("HiddenTool", "Hidden Tool", 2);
    for (int i = 3; i < 9; ++i)
        tools += ToolElement("Tool" + std::to_string(i), "Tool " + std::to_string(i), i);
    Start(tools);
    m_toolchain->GetToolFactory().FindPrimaryTool("HiddenTool")->AddComponent<DisabledComponent>();
    Act("tools");
    auto* grid = dynamic_cast<ToolSelectionMenuState*>(m_menus->GetFrontState());
    ASSERT_NE(grid, nullptr);
    GuiElement* list = grid->GetToolList();
    ASSERT_NE(list, nullptr);
    // transform, cut plane, hidden, Tool3 to Tool8, None: ten, no tool selector.
    ASSERT_EQ(list->GetChildCount(), 10u);
    EXPECT_EQ(list->FindChild("Tool Selector"), nullptr);
    const std::vector<LayoutRule>& first = list->GetChild(0)->GetLayoutRules();
    const float pitch = first.front().value + first.back().value;
    GuiElement* ninth = list->GetChild(8);
    EXPECT_EQ(ninth->GetLayoutRules()[3].value, 0.0f);
    EXPECT_FLOAT_EQ(ninth->GetLayoutRules()[2].value, pitch * 1.2f);
    EXPECT_FLOAT_EQ(list->GetChild(7)->GetLayoutRules()[3].value, pitch * 7.0f);
    EXPECT_EQ(list->GetChild(0)->GetEventMask(), 1u);

    // A click of the secondary controller gives the left hand the tool, of the primary the
    // right hand; a tool both hands hold shows both marks.
    Act("toolbuttom_action", "Tool4", 1, 1);
    EXPECT_EQ(m_toolchain->GetSecondaryToolName(), "Tool4");
    EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "transformTool");
    Act("toolbuttom_action", "Tool4", 0, 1);
    EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "Tool4");
    m_menus->OnTick(0.016f);
    GuiElement* held = list->FindChild("Tool 4");
    EXPECT_TRUE(held->FindChild("RightToolLabel")->IsVisible());
    EXPECT_TRUE(held->FindChild("LeftToolLabel")->IsVisible());
    // The colours go to the button's icon, which the document draws over the button.
    RenderProxy expected;
    expected.SetColor(GUILoader::Instance().GetColorVariable("AccentBrightSolid"));
    EXPECT_EQ(held->FindChild("icon")->GetRenderProxy().GetColor(), expected.GetColor());
    GuiElement* hidden = list->FindChild("Hidden Tool");
    expected.SetColor(glm::vec4(0.3f, 0.3f, 0.3f, 1.0f));
    EXPECT_EQ(hidden->FindChild("icon")->GetRenderProxy().GetColor(), expected.GetColor());
    EXPECT_FALSE(hidden->FindChild("RightToolLabel")->IsVisible());
    // Hidden tools stay clickable.
    EXPECT_TRUE(dynamic_cast<GuiWidget*>(hidden)->IsEnabled());
    Act("toolbuttom_action", "HiddenTool", 0, 1);
    EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "HiddenTool");

    // Closing hides the panel and keeps the state; "tools" shows it again.
    Act("close_menu", "", 0, 1);
    EXPECT_FALSE(MainViewShown());
    EXPECT_EQ(m_menus->GetFrontState(), grid);
    Act("tools");
    EXPECT_TRUE(MainViewShown());
    EXPECT_EQ(m_menus->GetFrontState(), grid);
}

TEST_F(MenuEventsTest, EachTickRefreshesThePinsMarkersAndNavigationButtons)
{
    Start("");
    GuiElement* bar = m_menus->GetNavigationBarRoot();
    GuiElement* podium = m_menus->GetViewerPodiumRoot();
    GUILoader& loader = GUILoader::Instance();
    RenderProxy expected;
    for (bool locked : {true, false})
    {
        m_display->SetIsLocationLocked(locked);
        m_menus->OnTick(0.016f);
        for (GuiElement* root : {bar, podium})
        {
            GuiElement* pin = root->FindChild("PinIcon");
            expected.SetColor(loader.GetColorVariable(locked ? "White" : "OffWhite"));
            EXPECT_EQ(pin->GetRenderProxy().GetColor(), expected.GetColor());
            EXPECT_EQ(
                pin->GetRenderProxy().GetMaterial()->m_textures.at(0),
                TextureManager::Instance().GetTexture(locked ? "pin_off.pvr" : "pin.pvr", false));
        }
    }
    // The podium hides the panel's lock and grab bar; nothing plays, so the tick hides the
    // podium at its end and the next tick shows them again.
    m_display->SetViewVisible(VirtualDisplay::kViewerPodium, true);
    m_menus->OnTick(0.016f);
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kViewerPodium));
    EXPECT_FALSE(bar->FindChild("GrabBar")->IsVisible());
    m_menus->OnTick(0.016f);
    EXPECT_TRUE(bar->FindChild("GrabBar")->IsVisible());
    EXPECT_TRUE(dynamic_cast<GuiWidget*>(bar->FindChild("LockButton"))->IsEnabled());

    // The right tool menu open hides the right toolbar's markers only.
    m_display->SetViewVisible(VirtualDisplay::kRightToolMenu, true);
    m_display->SetViewVisible(VirtualDisplay::kLeftToolMenu, false);
    m_menus->OnTick(0.016f);
    for (const char* marker : {"Indicator1", "Indicator2", "Indicator3"})
        EXPECT_FALSE(Bar(true, marker)->IsVisible()) << marker;
    EXPECT_TRUE(Bar(false, "Indicator1")->IsVisible());

    // Without a project the project buttons are dimmed; the open menu's button is checked
    // while the panel shows.
    Act("projects");
    m_menus->OnTick(0.016f);
    EXPECT_TRUE(Checked(bar->FindChild("ProjectsButton")));
    expected.SetColor(loader.GetColorVariable("InactiveLightGray"));
    for (const char* name : {"ImageSettingsButton", "ExitProjectButton"})
    {
        GuiElement* button = bar->FindChild(name);
        EXPECT_FALSE(Checked(button)) << name;
        EXPECT_FALSE(dynamic_cast<GuiWidget*>(button)->IsEnabled()) << name;
        EXPECT_EQ(button->FindChild("Icon")->GetRenderProxy().GetColor(), expected.GetColor());
    }
    EXPECT_TRUE(dynamic_cast<GuiWidget*>(bar->FindChild("Export"))->IsEnabled());
    m_display->SetViewVisible(VirtualDisplay::kMainView, false);
    m_menus->OnTick(0.016f);
    EXPECT_FALSE(Checked(bar->FindChild("ProjectsButton")));
}

TEST(MenuSeekTime, IsShownInWholeMinutesAndSeconds)
{
    const struct
    {
        float seconds;
        const char* text;
    } cases[] = {
        {75.4f, "1:15"}, {45.0f, "0:45"}, {0.0f, "0:00"}, {-3.0f, "0:00"}, {3600.0f, "60:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuStateMachine::SeekTimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(MenuEventsTest, DamagedDocumentsAreReportedByDocumentAndElement)
{
    Start("");
    VeTest::TempDir folder;
    std::filesystem::create_directories(folder / "Menus");
    const struct
    {
        const char* file;
        const char* text;
    } documents[] = {
        {"Menus/ToolList.xml", "<gui><body name=\"ToolListPanel\"><element name=\"ToolList\" "
                               "class=\"Static\" /></body></gui>"},
        {"Menus/Toolbar.xml", "<gui><body name=\"Toolbar\"><element name=\"ToolButtomTemplate\" "
                              "class=\"Button\" action=\"toolbuttom_action\" /></body></gui>"}};
    for (const auto& d : documents)
        std::ofstream(folder / d.file) << d.text;
    VeTest::LogCapture log;
    {
        VeTest::ScopedResources resources({folder.Path()});
        m_menus->ReloadToolbar(m_core->GetEventManager());
        Act("tools");
    }
    EXPECT_TRUE(log.Contains("\"ToolList.xml\" lacks \"ToolButtomTemplate\"")) << log.Text();
    EXPECT_TRUE(log.Contains("\"Toolbar.xml\" lacks \"ToolList\"")) << log.Text();
    EXPECT_EQ(m_menus->GetToolListElement(), nullptr);
    // Nothing else is touched: the tick and the refresh go on without the documents.
    m_menus->SetToolListHand(true);
    m_menus->OnTick(0.016f);
    m_menus->OnUIPreRender();
    m_menus->ReloadToolbar(m_core->GetEventManager());
    EXPECT_NE(m_menus->GetToolListElement(), nullptr);
}

TEST_F(MenuEventsTest, ExitingAProjectAsksFirstAndClosesItInTheNextFrame)
{
    Start("");
    m_menus->PushState<ProjectViewerMenuState>();
    ASSERT_NE(m_core->GetCurrentProject(), nullptr);
    Act("image_settings");
    EXPECT_TRUE(m_menus->IsGivenState(IState::DenseVoxelAction));
    Act("image_settings");
    EXPECT_FALSE(MainViewShown()) << "the open menu's button toggles the panel";
    Act("exit_project");
    ASSERT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
    auto* title = dynamic_cast<Label*>(m_menus->GetPromptRoot()->FindChild("promptTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), "Exit the project?");
    auto* exit = dynamic_cast<Label*>(m_menus->GetPromptRoot()->FindChild("option2Label"));
    EXPECT_EQ(exit->GetText(), "Exit");
    Act("promptOption2", "", 0, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
    EXPECT_NE(m_core->GetCurrentProject(), nullptr) << "the answer waits for the next frame";
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(m_core->GetProject(), nullptr);
    EXPECT_TRUE(m_menus->IsGivenState(IState::MainMenu));
    EXPECT_EQ(m_menus->GetStateCount(), 2u);
}
