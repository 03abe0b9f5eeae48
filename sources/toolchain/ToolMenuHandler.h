#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

class GuiElement;

// The GUI side of a menu handler: it hears the actions and presses of its tool's menu once
// the menu state machine has registered it (both parts share one suspended flag, cleared
// by the machine). Destroying it takes both parts off the event manager.
class VE_API ToolMenuListener : public EventReceiver<Qe::BasicEvents::GUIAction>,
                                public EventReceiver<Qe::BasicEvents::GUIPress>
{
public:
    ToolMenuListener() = default;
    ~ToolMenuListener() override = default;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override = 0;
    void OnEvent(const Qe::BasicEvents::GUIPress&) override {}
    // Loads the handler's menu document, keeps its root and returns it; the hand menu that
    // receives the root owns it.
    virtual GuiElement* LoadMenu() = 0;

    GuiElement* GetMenuRoot() const { return m_menuRoot; }
    // The hand menu that owned the root retired it (it is freed at the menus' next tick):
    // the handler holds no menu, as before its first LoadMenu.
    void ForgetMenu() { m_menuRoot = nullptr; }

protected:
    GuiElement* m_menuRoot = nullptr;
};

// The base of every tool's menu handler; all handlers share one place in a tool's table.
class VE_API ToolMenuHandler : public ToolchainComponent, public ToolMenuListener
{
public:
    explicit ToolMenuHandler(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<ToolMenuHandler>(); }

    // A second, independent copy of the menu for the caller; the handler keeps its own.
    virtual GuiElement* CreateMenuCopy();
    virtual void ReloadProjectDependentMenu() {}
    // Registered for the wrist menu's actions (mask 0x20) and for actions raised by code
    // (mask 0x01).
    virtual bool HandlesWristMenuActions() { return false; }
    virtual bool HandlesCodeActions() { return false; }
    virtual std::vector<glm::vec4> GetColors() { return DefaultColorsCopy(); }
    virtual std::vector<std::string> GetColorNames() { return DefaultColorNamesCopy(); }

private:
    static std::vector<glm::vec4> DefaultColorsCopy();
    static std::vector<std::string> DefaultColorNamesCopy();
};
