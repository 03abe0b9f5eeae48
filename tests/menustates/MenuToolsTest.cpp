// The hands' tools in the menus: toolbars, tool menus and the tool list.
#include "menustates/MenuStateMachine.h"

#include "core/Core.h"
#include "menustates/DefaultMenuState.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/PlainController.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The tool chain's menu calls reach the machine as the application's adapter sends them
// (hand 1 the primary).
class MenuToolchainHost : public NullToolchainHost
{
public:
    void SetTool(int hand, const std::string& name) override
    {
        if (menus)
            menus->SetTool(hand == 1, name);
    }
    void SetDisplayControllers(const Qe::VR::IControllerPtr& primary,
                               const Qe::VR::IControllerPtr& secondary) override
    {
        if (display)
            display->SetControllers(primary, secondary);
    }
    MenuStateMachine* menus = nullptr;
    VirtualDisplay* display = nullptr;
};

// A menu document that notes its deletion.
class NotedMenu : public GuiElement
{
public:
    explicit NotedMenu(std::vector<std::string>* deleted, std::string name)
        : m_deleted(deleted), m_name(std::move(name))
    {
    }
    ~NotedMenu() override { m_deleted->push_back(m_name); }

private:
    std::vector<std::string>* m_deleted;
    std::string m_name;
};

std::vector<std::string> g_deletedMenus;
std::vector<std::string> g_heardActions;

class NotedMenuHandler : public ToolMenuHandler
{
public:
    explicit NotedMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}
    void OnEvent(const Qe::BasicEvents::GUIAction& action) override
    {
        g_heardActions.push_back(action.action);
    }
    GuiElement* LoadMenu() override
    {
        m_menuRoot = new NotedMenu(&g_deletedMenus, GetTool()->GetName());
        return m_menuRoot;
    }
    bool HandlesWristMenuActions() override { return wrist; }
    bool wrist = false;
};

class DisabledComponent : public ToolchainComponent
{
public:
    explicit DisabledComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<DisabledComponent>(); }
    bool IsDisabled() override { return true; }
};

std::string ToolElement(const std::string& name, const std::string& displayName, int order,
                        const std::string& components = std::string())
{
    return "<tool name=\"" + name + "\" icon=\"noTool.pvr\" displayName=\"" + displayName +
           "\" order=\"" + std::to_string(order) + "\"><description text=\"About " + displayName +
           "\" />" + components + "</tool>";
}
} // namespace

class MenuToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(16, 16);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        GUILoader::Instance().SetGuiFolder("Menus/");
        m_config = std::make_unique<VeTest::ConfigSandbox>();
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_menus = m_core->GetMenuStateMachine();
        m_display = m_core->GetVirtualDisplay();
        m_host.menus = m_menus;
        m_host.display = m_display;
        g_deletedMenus.clear();
        g_heardActions.clear();
    }
    void TearDown() override
    {
        m_host.menus = nullptr;
        m_host.display = nullptr;
        if (m_display)
            m_display->SetControllers(nullptr, nullptr);
        m_core.reset();
        m_toolchain.reset();
        m_config.reset();
        m_scene.reset();
    }

    // A tool chain over the document's tools, given to the machine, with both hands' slots
    // filled (transform, cut plane, none).
    void Start(const std::string& extraTools, bool controllers = true)
    {
        m_toolchain = std::make_shared<Toolchain>(&m_host);
        m_toolchain->InitFromText("<tools>" + ToolElement("transformTool", "Transform Tool", 0) +
                                      ToolElement("CutplaneTool", "Cut Plane Tool", 1) +
                                      ToolElement("None", "No Tool", 100) + extraTools + "</tools>",
                                  "tools");
        m_menus->SetToolchain(m_toolchain);
        m_menus->PushState<DefaultMenuState>();
        if (controllers)
        {
            m_primary = std::make_shared<Qe::VR::PlainController>("right");
            m_secondary = std::make_shared<Qe::VR::PlainController>("left");
            m_toolchain->OnControllersChanged({m_secondary, m_primary}, m_secondary, m_primary);
        }
    }

    GuiElement* Bar(bool primary, const char* name)
    {
        return m_menus->GetToolbarRoot(primary)->FindChild(name);
    }
    static std::string Text(GuiElement* element)
    {
        auto* label = dynamic_cast<Label*>(element);
        return label ? label->GetText() : "<no label>";
    }
    static bool Checked(GuiElement* element)
    {
        auto* button = dynamic_cast<Button*>(element);
        return button && button->IsChecked();
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<VeTest::ConfigSandbox> m_config;
    std::unique_ptr<Core> m_core;
    MenuToolchainHost m_host;
    std::shared_ptr<Toolchain> m_toolchain;
    Qe::VR::IControllerPtr m_primary;
    Qe::VR::IControllerPtr m_secondary;
    MenuStateMachine* m_menus = nullptr;
    VirtualDisplay* m_display = nullptr;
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
