#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/EventManager.h"

#include <cstdint>
#include <memory>

class GuiElement;
class InputManager;
class MenuStateMachine;
class ProjectServices;
class Toolchain;
class VoxelProject;
namespace Qe
{
class Camera;
}

// One menu of the stack the menu state machine keeps: only the front state is live (ticked,
// its document attached to the event manager under mask 1, its keys bound); the states below
// it are paused. A state is constructed with its machine only and does its loading in Load;
// every receiving part of a state shares this one blocked flag, which pausing sets.
class VE_API IState
#ifndef SWIG
    : public virtual EventReceiverBase
#endif
{
public:
    // The one-byte ids the machine compares the front state with.
    enum MenuID : uint8_t
    {
        Default = 0,
        MainMenu = 1,
        Config = 2,
        DenseVoxelAction = 3,
        ColorSwitch = 4,
        TransferFunction = 5,
        Help = 6,
        ProjectViewer = 7,
        ToolSelection = 8,
        Export = 9,
        MultipleChoice = 10,
    };

    // mostDerived: the class being constructed is the most derived one, which alone
    // initialises the shared blocked flag.
    IState(MenuStateMachine* machine, bool mostDerived);
    ~IState() override;
    IState(const IState&) = delete;
    IState& operator=(const IState&) = delete;

    virtual void Load() = 0;
    virtual void Exit() {}
    virtual void Tick(float /*dt*/) {}
    // Blocks the state, detaches its document and switches its keys off; Resume undoes it.
    virtual void Pause();
    virtual void Resume();
    virtual void OnUIPreRender() {}
    virtual void OnUIRender(Qe::Camera* /*camera*/) {}
    virtual void OnNonUIRender() {}
    virtual bool WantsNonUIRender() const { return false; }
    virtual void OnBack() {}
    virtual bool HasMenuPanel() const { return false; }
    // The host's action button was released.
    virtual void OnAction() {}
    virtual MenuID GetMenuID() const { return Default; }
    virtual void SetToolchain(std::shared_ptr<Toolchain> toolchain);
    virtual void RefreshHiddenTools() {}

    ProjectServices* GetCore() const;
    VoxelProject* GetCurrentProject() const;
    Qe::EventManager* GetEventManager() const;
    InputManager* GetInputManager() const;
    MenuStateMachine* GetMachine() const { return m_machine; }
    GuiElement* GetRoot() const { return m_root; }

protected:
    // The state's own document (owned), null for states without one.
    GuiElement* m_root = nullptr;
    std::shared_ptr<Toolchain> m_toolchain;
    MenuStateMachine* m_machine;
};
