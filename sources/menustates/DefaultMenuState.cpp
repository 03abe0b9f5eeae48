#include "menustates/DefaultMenuState.h"

#include "configsettings/ConfigManager.h"
#include "menustates/MenuStateMachine.h"
#include "virtualdisplay/VirtualDisplay.h"

DefaultMenuState::DefaultMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
}

void DefaultMenuState::OnBack()
{
    if (ConfigManager::GetBoolVariable("demoMode"))
        return;
    if (VirtualDisplay* display = m_machine ? m_machine->GetVirtualDisplay() : nullptr)
        display->ResetPosition(false, false);
}
