// The hands' tools in the menus: toolbars, tool menus and the tool list.
#include "MenuFixture.h"

class MenuToolsTest : public MenuFixture
{
};

TEST_F(MenuToolsTest, TheActiveSlotShowsTheToolAndItsMarkerUnlessTheToolMenuIsOpen)
{
    Start("");
    for (bool menuShown : {false, true})
    {
        m_display->SetViewVisible(VirtualDisplay::kRightToolMenu, menuShown);
        m_toolchain->SetPrimarySlot(1);
        m_menus->SetTool(true, "CutplaneTool");
        GuiElement* slot = Bar(true, "Tool2Button");
        EXPECT_EQ(Text(slot->FindChild("Name")), "Cut Plane Tool");
        EXPECT_TRUE(slot->FindChild("ToolLabel")->IsVisible());
        EXPECT_EQ(Bar(true, "Indicator2")->IsVisible(), !menuShown) << menuShown;
        EXPECT_EQ(Checked(slot), menuShown);
        for (const char* other : {"Indicator1", "Indicator3"})
            EXPECT_FALSE(Bar(true, other)->IsVisible()) << other;
        EXPECT_FALSE(Bar(true, "Tool1Button")->FindChild("ToolLabel")->IsVisible());
        EXPECT_EQ(Text(m_menus->GetToolMenuRoot(true)->FindChild("ToolNameRight")),
                  "Cut Plane Tool");
        EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "CutplaneTool");
    }
    // The other hand's documents are its own.
    EXPECT_EQ(Text(m_menus->GetToolMenuRoot(false)->FindChild("ToolNameLeft")), "Transform Tool");
    EXPECT_EQ(Text(Bar(false, "Tool1Button")->FindChild("Name")), "Transform Tool");
}

TEST_F(MenuToolsTest, AnUnknownToolNameChangesNothing)
{
    Start("");
    m_display->SetViewVisible(VirtualDisplay::kPrimaryRadial, true);
    m_menus->SetTool(true, "NoSuchTool");
    EXPECT_EQ(m_toolchain->GetPrimaryToolName(), "transformTool");
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrimaryRadial));
    EXPECT_EQ(Text(m_menus->GetToolMenuRoot(true)->FindChild("ToolNameRight")), "Transform Tool");
    m_menus->SetTool(true, "transformTool");
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrimaryRadial));
}

TEST_F(MenuToolsTest, AToolMenuReplacesTheContentAndItsHandlerHearsItsMasks)
{
    Start(ToolElement("MenuTool", "Menu Tool", 2) + ToolElement("OtherTool", "Other Tool", 3));
    for (const char* name : {"MenuTool", "OtherTool"})
    {
        const ToolFactory& factory = m_toolchain->GetToolFactory();
        factory.FindPrimaryTool(name)->AddComponent<NotedMenuHandler>()->wrist =
            std::string(name) == "MenuTool";
        factory.FindSecondaryTool(name)->AddComponent<NotedMenuHandler>();
    }
    GuiElement* content = m_menus->GetToolMenuRoot(true)->FindChild("UserContentRight");
    // A tool without a menu shows its description in the large font.
    ASSERT_EQ(content->GetChildCount(), 1u);
    auto* description = dynamic_cast<Label*>(content->GetChild(0));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->GetText(), "About Transform Tool");
    EXPECT_EQ(description->GetFontStyle(), TextEngine::Instance().GetFontStyle("Large"));

    m_menus->SetTool(true, "MenuTool");
    ASSERT_EQ(content->GetChildCount(), 1u);
    Qe::EventManager* events = m_core->GetEventManager();
    // Under the tool menu's mask plus the wrist menu's, not the other tool menu's.
    for (uint64_t mask : {8u, 32u, 16u})
    {
        Qe::BasicEvents::GUIAction action;
        action.action = "mask" + std::to_string(mask);
        events->Dispatch(action, mask);
    }
    EXPECT_EQ(g_heardActions, (std::vector<std::string>{"mask8", "mask32"}));

    // Two tools in one frame: the second menu stays, both replaced ones go at the next tick.
    m_menus->SetTool(true, "OtherTool");
    m_menus->SetTool(true, "MenuTool");
    ASSERT_EQ(content->GetChildCount(), 1u);
    EXPECT_EQ(
        content->GetChild(0),
        m_toolchain->GetToolFactory().FindPrimaryTool("MenuTool")->GetMenuHandler()->GetMenuRoot());
    EXPECT_TRUE(g_deletedMenus.empty());
    m_menus->OnTick(0.016f);
    EXPECT_EQ(g_deletedMenus, (std::vector<std::string>{"MenuTool", "OtherTool"}));
    // The replaced handler is blocked: only the current one hears the tool menu.
    g_heardActions.clear();
    Qe::BasicEvents::GUIAction late;
    late.action = "late";
    events->Dispatch(late, 8);
    EXPECT_EQ(g_heardActions, std::vector<std::string>{"late"});
    m_menus->PauseToolMenuHandler(true);
    events->Dispatch(late, 8);
    EXPECT_EQ(g_heardActions.size(), 1u);
}

TEST_F(MenuToolsTest, TheHexagonalMenuBecomesTheRoiToolsRadialRoot)
{
    Start(ToolElement("RoiTool", "ROI Tool", 2, "<component class=\"HexaRadialMenuComponent\" />"));
    GuiElement* before = m_menus->GetRadialMenuRoot(true);
    m_menus->SetTool(true, "CutplaneTool");
    EXPECT_EQ(m_menus->GetRadialMenuRoot(true), before);
    m_menus->SetTool(true, "RoiTool");
    GuiElement* hexagonal = m_menus->GetRadialMenuRoot(true);
    EXPECT_NE(hexagonal, before);
    EXPECT_NE(hexagonal, nullptr);
    EXPECT_EQ(m_menus->GetRadialMenuRoot(false), m_menus->GetRadialMenuRoot(false));
}

TEST_F(MenuToolsTest, TheToolListPlacesItsButtonsColumnByColumn)
{
    // 25 tools after the three of every document, with the block selector at index 3 and the
    // tool selector, which never gets a button.
    std::string tools = ToolElement("ToolSelector", "Tool Selector", -1);
    for (int i = 3; i < 25; ++i)
    {
        const std::string name = i == 3 ? "BlockSelectorTool" : "Tool" + std::to_string(i);
        const std::string display = i == 21 ? "Surface Select" : i == 5 ? "Surface Select" : name;
        tools += ToolElement(name, display, i == 5 ? 50 : 100 + i);
    }
    Start(tools);
    GuiElement* list = m_menus->GetToolListElement();
    ASSERT_NE(list, nullptr);
    // Tool list order: transform 0, cut plane 1, "Surface Select" (order 50), None (100),
    // then Tool3 (block selector) ...
    std::vector<std::string> names;
    list->ForEachChild([&](GuiElement* b)
                       { names.push_back(dynamic_cast<GuiWidget*>(b)->GetArgument()); });
    EXPECT_EQ(std::count(names.begin(), names.end(), "BlockSelectorTool"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ToolSelector"), 0);
    ASSERT_EQ(names.size(), 24u);
    auto place = [&](const std::string& argument)
    {
        glm::vec2 at(-1.0f);
        list->ForEachChild(
            [&](GuiElement* b)
            {
                if (dynamic_cast<GuiWidget*>(b)->GetArgument() == argument)
                    at = glm::vec2(b->GetLayoutRules()[2].value, b->GetLayoutRules()[3].value);
            });
        return at;
    };
    // Index: 0 transform, 1 cut plane, 2 Tool5 ("Surface Select", order 50), 3 None,
    // 4 BlockSelectorTool (dropped, its row is not), ...
    const struct
    {
        const char* tool;
        glm::vec2 at;
    } cases[] = {{"transformTool", {85, 65}}, {"CutplaneTool", {85, 194}},
                 {"Tool5", {296, 65}},        {"None", {296, 194}},
                 {"Tool4", {296, 323}},       {"Tool7", {507, 65}},
                 {"Tool8", {507, 194}},       {"Tool13", {718, 65}},
                 {"Tool16", {929, 65}},       {"Tool22", {929, 65 + 129 * 6}},
                 {"Tool23", {-125, 65}},      {"Tool24", {929, 65 + 129 * 7}}};
    for (const auto& c : cases)
        EXPECT_EQ(place(c.tool), c.at) << c.tool;
    // Buttons are named after their labels.
    EXPECT_NE(list->FindChild("Surface\n Select"), nullptr);
    EXPECT_NE(list->FindChild("Surface Select"), nullptr);
    // The label reflow belongs to the last column's indices only.
    EXPECT_EQ(MenuStateMachine::ToolListLabel("Surface Select", 21), "Surface\n Select");
    EXPECT_EQ(MenuStateMachine::ToolListLabel("Surface Select", 5), "Surface Select");
    EXPECT_EQ(MenuStateMachine::ToolListLabel("Edit Surfaces", 22), "    Edit\nSurfaces");
    EXPECT_EQ(MenuStateMachine::ToolListLabel("Ray Caster", 17), "  Ray\nCaster");
    EXPECT_EQ(MenuStateMachine::ToolListLabel("Voice Note", 18), "Voice\n Note");
    EXPECT_EQ(MenuStateMachine::ToolListLabel("Tool Fourteen", 18), "Tool\nFourteen");
    // Buttons raise their actions under the tool list's mask.
    EXPECT_EQ(list->GetChild(0)->GetEventMask(), 1024u);
}

TEST_F(MenuToolsTest, TheToolListServesOneHandAndMarksItsToolAndTheHiddenOnes)
{
    Start(ToolElement("HiddenTool", "Hidden Tool", 2));
    m_toolchain->GetToolFactory().FindPrimaryTool("HiddenTool")->AddComponent<DisabledComponent>();
    m_menus->SetAreHiddenToolsDirty(true);
    m_menus->OnTick(0.016f);
    GuiElement* list = m_menus->GetToolListElement();
    auto button = [&](const std::string& argument)
    {
        GuiElement* found = nullptr;
        list->ForEachChild(
            [&](GuiElement* b)
            {
                if (dynamic_cast<GuiWidget*>(b)->GetArgument() == argument)
                    found = b;
            });
        return found;
    };
    ASSERT_NE(button("HiddenTool"), nullptr);
    RenderProxy tint;
    tint.SetColor(glm::vec4(0.25f, 0.25f, 0.25f, 1.0f));
    EXPECT_EQ(button("HiddenTool")->GetRenderProxy().GetColor(), tint.GetColor());
    tint.SetColor(glm::vec4(1.0f));
    EXPECT_EQ(button("None")->GetRenderProxy().GetColor(), tint.GetColor());

    for (bool primary : {false, true})
    {
        m_menus->SetToolListHand(primary);
        list->ForEachChild(
            [&](GuiElement* b)
            {
                EXPECT_EQ(dynamic_cast<GuiWidget*>(b)->GetAction(),
                          primary ? "tool_list_buttom_action_primary"
                                  : "tool_list_buttom_action_secondary");
            });
    }
    GUILoader& loader = GUILoader::Instance();
    RenderProxy probe;
    probe.SetColor(loader.GetColorVariable("Accent") * 1.5f);
    const glm::vec4 highlight = probe.GetColor();
    probe.SetColor(loader.GetColorVariable("OffWhite"));
    const glm::vec4 offWhite = probe.GetColor();
    probe.SetColor(glm::vec4(0.3f, 0.3f, 0.3f, 1.0f));
    const glm::vec4 grey = probe.GetColor();
    m_menus->SetTool(false, "CutplaneTool");
    const struct
    {
        bool primarySide;
        const char* tool;
        glm::vec4 icon;
    } cases[] = {{true, "transformTool", highlight},
                 {true, "CutplaneTool", offWhite},
                 {false, "CutplaneTool", highlight},
                 {false, "transformTool", offWhite},
                 {true, "HiddenTool", grey}};
    for (const auto& c : cases)
    {
        m_display->SetToolListPrimary(c.primarySide);
        m_menus->OnTick(0.016f);
        EXPECT_EQ(button(c.tool)->FindChild("icon")->GetRenderProxy().GetColor(), c.icon)
            << c.tool << " " << c.primarySide;
        EXPECT_FALSE(button(c.tool)->FindChild("RightToolLabel")->IsVisible());
    }
    // The hidden tool's button stays clickable.
    EXPECT_TRUE(dynamic_cast<GuiWidget*>(button("HiddenTool"))->IsEnabled());
}

TEST_F(MenuToolsTest, ClosingTheToolListClearsEveryDropdownHighlight)
{
    Start("");
    for (bool primary : {true, false})
        for (const char* name :
             {"ToolListDropdownButton1", "ToolListDropdownButton2", "ToolListDropdownButton3"})
            dynamic_cast<Button*>(Bar(primary, name))->SetChecked(true);
    m_display->SetViewVisible(VirtualDisplay::kToolList, true);
    m_display->SetViewVisible(VirtualDisplay::kToolList, false);
    for (bool primary : {true, false})
        for (const char* name :
             {"ToolListDropdownButton1", "ToolListDropdownButton2", "ToolListDropdownButton3"})
            EXPECT_FALSE(Checked(Bar(primary, name))) << name << primary;
}

TEST_F(MenuToolsTest, OpeningAProjectReloadsTheWristMenuAndBothHandsTools)
{
    Start(ToolElement("MenuTool", "Menu Tool", 2));
    m_toolchain->GetToolFactory().FindSecondaryTool("MenuTool")->AddComponent<NotedMenuHandler>();
    m_menus->SetTool(false, "MenuTool");
    GuiElement* content = m_menus->GetToolMenuRoot(false)->FindChild("UserContentLeft");
    GuiElement* first = content->GetChild(0);
    m_menus->ReloadProjectDependentMenus(3);
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kWristMenu));
    ASSERT_EQ(content->GetChildCount(), 1u);
    EXPECT_NE(content->GetChild(0), first) << "the hand's menu is built again";
    m_menus->OnTick(0.016f);
    EXPECT_EQ(g_deletedMenus, (std::vector<std::string>{"MenuTool"}));
}
