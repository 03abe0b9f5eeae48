#include "qeframework/qegui/GuiWidget.h"

GuiWidget::GuiWidget(const GuiWidget& other)
    : GuiListenerBase(), GuiElement(other), GuiCursorListener(), GuiButtonListener(),
      m_enabled(other.m_enabled), m_action(other.m_action), m_argument(other.m_argument)
{
}

void GuiWidget::RegisterInput(Qe::EventManager* eventManager, uint64_t mask)
{
    GuiElement::RegisterInput(eventManager, mask);
    if (!eventManager)
        return;
    AddGuiListeners(*eventManager, mask, this, this, ScrollListener());
    m_eventMask = mask;
    m_eventManager = eventManager;
}

void GuiWidget::UnregisterInput()
{
    GuiElement::UnregisterInput();
    RemoveGuiListeners(this, this, ScrollListener());
}

void GuiWidget::SetEnabled(bool enabled)
{
    GuiElement::SetEnabled(enabled);
    m_enabled = enabled;
}
