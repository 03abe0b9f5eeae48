#include "menustates/IState.h"

#include "inputmanager/InputManager.h"
#include "menustates/MenuStateMachine.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/GuiElement.h"

IState::IState(MenuStateMachine* machine, bool mostDerived) : m_machine(machine)
{
    if (mostDerived)
        m_blocked = false;
}

IState::~IState()
{
    delete m_root;
}

void IState::Pause()
{
    m_blocked = true;
    if (m_root)
        m_root->UnregisterInput();
    if (InputManager* input = GetInputManager())
        input->SetBindingsEnabled(this, false);
}

void IState::Resume()
{
    m_blocked = false;
    if (m_root)
        if (Qe::EventManager* events = GetEventManager())
            m_root->RegisterInput(events, 1);
    if (InputManager* input = GetInputManager())
        input->SetBindingsEnabled(this, true);
}

void IState::SetToolchain(std::shared_ptr<Toolchain> toolchain)
{
    m_toolchain = std::move(toolchain);
}

ProjectServices* IState::GetCore() const
{
    return m_machine ? m_machine->GetCore() : nullptr;
}

VoxelProject* IState::GetCurrentProject() const
{
    ProjectServices* core = GetCore();
    return core ? core->GetCurrentProject() : nullptr;
}

Qe::EventManager* IState::GetEventManager() const
{
    return m_machine ? m_machine->GetEventManager() : nullptr;
}

InputManager* IState::GetInputManager() const
{
    return m_machine ? m_machine->GetInputManager() : nullptr;
}
