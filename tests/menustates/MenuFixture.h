#pragma once
// The machine of a Core with a tool chain whose hands have controllers, for the tests of the
// machine's tools and events.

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

namespace MenuTest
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
    // The headset's panels are in use: the tools update.
    bool ShouldUseVirtualDisplay() const override { return true; }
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

inline std::vector<std::string> g_deletedMenus;
inline std::vector<std::string> g_heardActions;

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

// Every tool is built with an object mover (it carries the panel).
inline const char* const kMover = "<component class=\"DefaultToolObjectMover\" />";

inline std::string ToolElement(const std::string& name, const std::string& displayName, int order,
                               const std::string& components = std::string())
{
    return "<tool name=\"" + name + "\" icon=\"noTool.pvr\" displayName=\"" + displayName +
           "\" order=\"" + std::to_string(order) + "\"><description text=\"About " + displayName +
           "\" />" + components + "</tool>";
}
} // namespace MenuTest

using namespace MenuTest;

class MenuFixture : public ::testing::Test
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
        m_toolchain->InitFromText("<tools>" +
                                      ToolElement("transformTool", "Transform Tool", 0, kMover) +
                                      ToolElement("CutplaneTool", "Cut Plane Tool", 1, kMover) +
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
