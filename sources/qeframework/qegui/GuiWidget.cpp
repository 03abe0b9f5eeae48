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
    eventManager->AddGuiListener(static_cast<GuiCursorListener*>(this), mask);
    eventManager->AddGuiListenerSecond(static_cast<GuiButtonListener*>(this), mask);
    m_eventMask = mask;
    m_eventManager = eventManager;
}

void GuiWidget::UnregisterInput()
{
    GuiElement::UnregisterInput();
    if (!m_eventManager)
        return;
    m_eventManager->RemoveGuiListener(static_cast<GuiCursorListener*>(this));
    m_eventManager->RemoveGuiListenerSecond(static_cast<GuiButtonListener*>(this));
    GuiCursorListener::m_eventManager = nullptr;
    GuiButtonListener::m_eventManager = nullptr;
}

void GuiWidget::SetEnabled(bool enabled)
{
    GuiElement::SetEnabled(enabled);
    m_enabled = enabled;
}
