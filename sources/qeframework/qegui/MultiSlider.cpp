#include "qeframework/qegui/MultiSlider.h"

#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/detail/Scrub.h"
#include "qeframework/qegui/detail/SliderTrack.h"
#include "qeframework/qegui/detail/WidgetAction.h"

#include <algorithm>
#include <cmath>
#include <string>

GuiElement* MultiSlider::HandleOf(int index) const
{
    return size_t(index) < m_children.size() ? m_children[size_t(index)] : nullptr;
}

float MultiSlider::HalfWidth(int index) const
{
    const GuiElement* handle = HandleOf(index);
    return handle ? handle->GetHalfSize().x : 0.0f;
}

float MultiSlider::Offset(int index) const
{
    if (const GuiElement* handle = HandleOf(index))
        for (const LayoutRule& rule : handle->GetLayoutRules())
            if (rule.kind == LayoutRule::Left)
                return rule.value;
    return 0.0f;
}

void MultiSlider::SetOffset(int index, float offset)
{
    if (GuiElement* handle = HandleOf(index))
        handle->SetLayoutRule(LayoutRule::Left, LayoutRule::Abs, offset);
}

void MultiSlider::AddValue(GuiElement* handle, float value)
{
    AddChild(handle);
    m_values.push_back(value);
    m_dragging.push_back(false);
    m_dragPointer.push_back(0);
    m_nearest.push_back({false, false});
    ++m_count;
}

void MultiSlider::RemoveValue(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_values.erase(m_values.begin() + index);
    m_dragging.erase(m_dragging.begin() + index);
    m_dragPointer.erase(m_dragPointer.begin() + index);
    m_nearest.erase(m_nearest.begin() + index);
    --m_count;
}

void MultiSlider::Layout(const GuiViewport& viewport, float dt, bool recurse)
{
    GuiElement::Layout(viewport, dt, recurse);
    const float W = 2.0f * m_halfSize.x;
    for (int j = 0; j < m_count; ++j)
    {
        const float t = NormalisedOn(m_values[size_t(j)], m_min, m_max);
        SetOffset(j, t * (W - 2.0f * HalfWidth(j)));
    }
    GuiElement::Layout(viewport, 0.0f, recurse);
}

void MultiSlider::SendValues(bool ongoing, int32_t pointer)
{
    Send(WidgetAction(m_action, m_argument, m_count > 0 ? m_values[0] : 0.0f,
                      m_count > 1 ? m_values[1] : 0.0f, ongoing, pointer));
}

void MultiSlider::MoveHandle(int index, float position)
{
    const float hw = HalfWidth(index);
    SetOffset(index, position - hw);
    const float t = TrackFraction(position, hw, 2.0f * m_halfSize.x);
    m_values[size_t(index)] = m_min + t * (m_max - m_min);
}

void MultiSlider::DragHandle(int index, int pointer)
{
    if (index < 0 || index >= m_count)
        return;
    const int i = pointer & 1;
    const float hw = HalfWidth(index);
    m_cursorPos[i] = ClampToTrack(m_cursorPos[i], hw, 2.0f * m_halfSize.x);
    MoveHandle(index, m_cursorPos[i]);
    SendValues(true, -1);
}

void MultiSlider::OnGuiCursor(GuiCursorEvent& event)
{
    if (!m_enabled)
        return;
    const int i = event.pointer & 1;
    m_cursorPos[i] = event.x - m_center.x + m_halfSize.x;
    m_pointerInside[i] = false;
    int nearest = -1;
    float best = 0.0f;
    for (int j = 0; j < m_count; ++j)
    {
        m_nearest[size_t(j)][size_t(i)] = false;
        const float distance = std::abs(HalfWidth(j) + Offset(j) - m_cursorPos[i]);
        if (nearest < 0 || distance < best)
        {
            nearest = j;
            best = distance;
        }
    }
    if (nearest >= 0)
        m_nearest[size_t(nearest)][size_t(i)] = true;
    for (int j = 0; j < m_count; ++j)
    {
        const bool dragged = m_dragging[size_t(j)] && m_dragPointer[size_t(j)] == i;
        if (dragged || (std::abs(m_center.x - event.x) < m_halfSize.x &&
                        std::abs(m_center.y - event.y) < m_halfSize.y))
        {
            m_pointerInside[i] = true;
            if (dragged)
                DragHandle(j, i);
        }
    }
}

void MultiSlider::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (!m_pointerInside[i])
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
    {
        m_pressed = true;
        for (int j = 0; j < m_count; ++j)
            if (m_nearest[size_t(j)][size_t(i)])
            {
                m_dragging[size_t(j)] = true;
                m_dragPointer[size_t(j)] = i;
            }
        return;
    }
    if (m_pressed)
        for (int j = 0; j < m_count; ++j)
            if (m_nearest[size_t(j)][size_t(i)] && m_dragPointer[size_t(j)] == i)
                DragHandle(j, i);
    std::fill(m_dragging.begin(), m_dragging.end(), false);
    m_pressed = false;
    SendValues(false, event.pointer);
}

void MultiScrubbingSlider::OnGuiCursor(GuiCursorEvent& event)
{
    if (m_count <= 0 || !m_enabled)
        return;
    const int i = event.pointer & 1;
    m_prevCursorPos[i] = m_cursorPos[i];
    m_cursorOffsetY[i] = event.y - m_center.y;
    MultiSlider::OnGuiCursor(event);
}

void MultiScrubbingSlider::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (m_count <= 0 || !m_pointerInside[i])
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
    {
        m_pressed = true;
        for (int j = 0; j < m_count; ++j)
        {
            if (m_nearest[size_t(j)][size_t(i)])
            {
                m_dragging[size_t(j)] = true;
                m_dragPointer[size_t(j)] = i;
            }
            else if (m_dragPointer[size_t(j)] == i)
                m_dragPointer[size_t(j)] = -1;
        }
        m_scrubPos[i] = m_cursorPos[i];
        return;
    }
    int last = -1;
    if (m_pressed)
        for (int j = 0; j < m_count; ++j)
        {
            // Only handles this press dragged: a drag pointer left from an earlier press (or
            // the 0 a new handle starts with) would pull a resting handle to the pointer.
            const int32_t p = m_dragPointer[size_t(j)];
            if (p == -1 || !m_dragging[size_t(j)])
                continue;
            m_prevCursorPos[p & 1] = m_cursorPos[p & 1];
            DragHandle(j, p);
            if (GuiElement* handle = HandleOf(j))
                handle->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, 1.0f);
            last = j;
        }
    std::fill(m_dragging.begin(), m_dragging.end(), false);
    m_pressed = false;
    Send(WidgetAction(m_action, std::to_string(last < 0 ? 0 : last),
                      last < 0 ? (m_count > 0 ? m_values[0] : 0.0f) : m_values[size_t(last)], 0.0f,
                      false, -1));
}

void MultiScrubbingSlider::DragHandle(int index, int pointer)
{
    if (index < 0 || index >= m_count)
        return;
    const int i = pointer & 1;
    const float k = ScrubFactor(m_cursorOffsetY[i], m_halfSize.y);
    m_scrubPos[i] = ScrubbedPosition(m_scrubPos[i], m_cursorPos[i], m_prevCursorPos[i], k);
    if (GuiElement* handle = HandleOf(index))
        handle->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, k);
    const float hw = HalfWidth(index);
    m_scrubPos[i] = ClampToTrack(m_scrubPos[i], hw, 2.0f * m_halfSize.x);
    MoveHandle(index, m_scrubPos[i]);
    Send(WidgetAction(m_action, std::to_string(index), m_values[size_t(index)], 0.0f, true, -1));
}
