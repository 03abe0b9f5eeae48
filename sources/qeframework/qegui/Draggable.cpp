#include "qeframework/qegui/Draggable.h"

#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/detail/WidgetAction.h"

#include <cmath>

void DraggableWindow::OnGuiCursor(GuiCursorEvent& event)
{
    const int p = event.pointer & 1;
    if (!m_enabled)
    {
        m_hovered[p] = false;
        return;
    }
    const bool inside = std::abs(m_center.x - event.x) < m_halfSize.x &&
                        std::abs(m_center.y - event.y) < m_halfSize.y;
    if (!inside)
    {
        if (m_dragging[p])
        {
            m_dragging[p] = false;
            Send(WidgetAction(m_action, m_argument, m_cursorX[p], m_cursorY[p], false,
                              event.pointer));
        }
        m_hovered[p] = false;
        return;
    }
    if (!IsInsideClip(event.x, event.y))
    {
        m_hovered[p] = false;
        return;
    }
    m_cursorX[p] = event.x;
    m_cursorY[p] = event.y;
    m_hovered[p] = true;
    if (m_dragging[p])
    {
        Send(WidgetAction(m_action, m_argument, event.x, event.y, true, event.pointer));
    }
}

void DraggableWindow::OnGuiButton(GuiButtonEvent& event)
{
    const int p = event.pointer & 1;
    if (!m_hovered[p] || !m_enabled)
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
    {
        m_pressed = true;
        m_dragging[p] = true;
        event.consumed = true;
        return;
    }
    if (m_pressed)
    {
        Send(WidgetAction(m_action, m_argument, m_cursorX[p], m_cursorY[p], false, event.pointer));
    }
    m_pressed = false;
    m_dragging[p] = false;
}

void Draggable::Layout(const GuiViewport& viewport, float dt, bool)
{
    GuiElement::Layout(viewport, dt, false);
    m_center = m_position;
}

void Draggable::OnGuiCursor(GuiCursorEvent& event)
{
    const int p = event.pointer & 1;
    if (!m_enabled)
    {
        m_hovered[p] = false;
        return;
    }
    m_cursor = glm::vec2(event.x, event.y);
    if (IsInside(event.x, event.y))
    {
        m_hovered[p] = true;
        if (m_dragging)
            m_position = m_cursor;
    }
    else
        m_hovered[p] = false;
}

void Draggable::OnGuiButton(GuiButtonEvent& event)
{
    if (!m_hovered[event.pointer & 1] || !m_enabled || event.consumed)
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
    {
        m_pressed = true;
        m_dragging = true;
        event.consumed = true;
        return;
    }
    if (m_pressed)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = m_action;
        action.pointer = -1; // this event names no pointer
        Send(action);
    }
    m_pressed = false;
    m_dragging = false;
}
