#include "qeframework/qegui/Button.h"

#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeshader/Shader.h"

Button::Button(const std::string& action, const std::string& argument) : GuiWidget(action, argument)
{
}

GuiElement* Button::Clone()
{
    return new Button(*this);
}

void Button::SetChecked(bool checked)
{
    m_checked = checked;
    UpdateStateUniforms();
}

void Button::SetEnabledAndLook(bool enabled)
{
    m_enabledLook = enabled;
    m_enabled = enabled;
    UpdateStateUniforms();
}

void Button::UpdateStateUniforms()
{
    SetMaterialFloat("u_checked", m_checked ? 1.0f : 0.0f);
    SetMaterialFloat("u_enabled", m_enabledLook ? 1.0f : 0.0f);
}

void Button::OnGuiCursor(GuiCursorEvent& event)
{
    const int p = event.pointer & 1;
    if (m_enabled && IsInside(event.x, event.y))
    {
        if (!m_hovered[p])
            Send(Qe::BasicEvents::GUIHover{m_argument, event.pointer, true, 0.0f});
        m_hovered[p] = true;
        return;
    }
    if (m_hovered[p])
        Send(Qe::BasicEvents::GUIHover{m_argument, event.pointer, false, 0.0f});
    m_hovered[p] = false;
}

void Button::OnGuiButton(GuiButtonEvent& event)
{
    if (!m_hovered[event.pointer & 1] || !m_enabled)
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
    {
        m_pressed = true;
        Send(Qe::BasicEvents::GUIPress{m_action, m_argument, event.pointer});
        return;
    }
    if (m_pressed)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = m_action;
        action.argument = m_argument;
        action.checked = m_checked;
        action.pointer = event.pointer;
        Send(action);
    }
    m_pressed = false;
}

GuiElement* CheckBox::Clone()
{
    return new CheckBox(*this);
}

void CheckBox::RegisterInput(Qe::EventManager* eventManager, uint64_t mask)
{
    Button::RegisterInput(eventManager, mask);
    UpdateStateUniforms();
}

void CheckBox::OnGuiCursor(GuiCursorEvent& event)
{
    m_hovered[event.pointer & 1] = m_enabled && IsInside(event.x, event.y);
}

void CheckBox::OnGuiButton(GuiButtonEvent& event)
{
    if (!m_hovered[event.pointer & 1] || !m_enabled)
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
    {
        m_pressed = true;
        return;
    }
    if (m_pressed)
    {
        m_checked = !m_checked;
        Qe::BasicEvents::GUIAction action;
        action.action = m_action;
        action.argument = m_argument;
        action.checked = m_checked;
        action.ongoing = false;
        action.pointer = event.pointer;
        Send(action);
        UpdateStateUniforms();
    }
    m_pressed = false;
}
