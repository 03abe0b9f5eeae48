#include "qeframework/qegui/Slider.h"

#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/detail/Scrub.h"
#include "qeframework/qegui/detail/SliderTrack.h"
#include "qeframework/qegui/detail/WidgetAction.h"

#include <algorithm>
#include <cmath>

float Slider::Normalised(float value) const
{
    return NormalisedOn(value, m_min, m_max);
}

float Slider::HandleHalfWidth() const
{
    const GuiElement* handle = Handle();
    return handle ? handle->GetHalfSize().x : 0.0f;
}

void Slider::PlaceHandle()
{
    if (GuiElement* handle = Handle())
    {
        const float W = 2.0f * m_halfSize.x;
        const float offset = Normalised(m_value) * (W - 2.0f * HandleHalfWidth());
        handle->SetLayoutRule(LayoutRule::Left, LayoutRule::Abs, offset);
    }
}

void Slider::Layout(const GuiViewport& viewport, float dt, bool recurse)
{
    GuiElement::Layout(viewport, dt, recurse);
    PlaceHandle();
    // The moved rule takes effect in this frame; time advances once.
    GuiElement::Layout(viewport, 0.0f, recurse);
}

void Slider::SetValue(float value)
{
    m_value = value;
    SetMaterialFloat("u_value", Normalised(value));
    PlaceHandle();
}

void Slider::StepUp()
{
    SetValue(std::clamp(m_value + Step(), std::min(m_min, m_max), std::max(m_min, m_max)));
}

void Slider::StepDown()
{
    SetValue(std::clamp(m_value - Step(), std::min(m_min, m_max), std::max(m_min, m_max)));
}

bool Slider::PassesInsideTest(float x, float y, int pointer) const
{
    const bool waived = m_dragging && m_dragPointer == pointer;
    if (waived)
        return true;
    return std::abs(m_center.x - x) < m_halfSize.x && std::abs(m_center.y - y) < m_halfSize.y &&
           IsInsideClip(x, y);
}

void Slider::DragTo(int pointer)
{
    const int i = pointer & 1;
    const float W = 2.0f * m_halfSize.x;
    const float hw = HandleHalfWidth();
    m_cursorPos[i] = ClampToTrack(m_cursorPos[i], hw, W);
    if (GuiElement* handle = Handle())
        handle->SetLayoutRule(LayoutRule::Left, LayoutRule::Abs, m_cursorPos[i] - hw);
    const float t = TrackFraction(m_cursorPos[i], hw, W);
    DragToFraction(t);
}

void Slider::DragToFraction(float t)
{
    SetMaterialFloat("u_value", t);
    m_value = m_min + t * (m_max - m_min);
    Send(WidgetAction(m_action, m_argument, m_value, 0.0f, true, -1));
}

void Slider::HoverReport(int pointer, bool hovered)
{
    const int i = pointer & 1;
    const float W = 2.0f * m_halfSize.x;
    const float hw = HandleHalfWidth();
    m_cursorPos[i] = ClampToTrack(m_cursorPos[i], hw, W);
    Qe::BasicEvents::GUIHover event;
    event.text = m_action;
    event.pointer = pointer;
    event.hovered = hovered;
    event.value = m_min + (m_max - m_min) * TrackFraction(m_cursorPos[i], hw, W);
    Send(event);
}

void Slider::SendFinal(int pointer)
{
    Send(WidgetAction(m_action, m_argument, m_value, 0.0f, false, pointer));
}

void Slider::OnGuiCursor(GuiCursorEvent& event)
{
    if (!m_enabled)
        return;
    const int i = event.pointer & 1;
    m_cursorPos[i] = event.x - m_center.x + m_halfSize.x;
    if (PassesInsideTest(event.x, event.y, i))
    {
        m_pointerInside[i] = true;
        if (m_dragging && m_dragPointer == i)
            DragTo(i);
        else
            HoverReport(i, true);
        return;
    }
    if (m_pointerInside[i])
        HoverReport(i, false);
    m_pointerInside[i] = false;
}

void Slider::OnGuiButton(GuiButtonEvent& event)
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
        m_dragging = true;
        m_dragPointer = i;
        return;
    }
    if (m_pressed && m_dragPointer == i)
        DragTo(i);
    m_dragging = false;
    m_pressed = false;
    SendFinal(event.pointer);
}

void Slider::OnGuiScroll(GuiScrollEvent& event)
{
    const int i = event.pointer & 1;
    if (event.requireHover && !m_pointerInside[i])
        return;
    float v = event.delta > 0.0f ? m_value + Step() : m_value - Step();
    if (v > m_max)
        v = m_max;
    if (v < m_min)
        v = m_min;
    m_value = v;
    SetMaterialFloat("u_value", Normalised(v));
    m_dragging = false;
    m_pressed = false;
    SendFinal(event.pointer);
}

void ScrubbingSlider::OnGuiCursor(GuiCursorEvent& event)
{
    if (!m_enabled)
        return;
    const int i = event.pointer & 1;
    m_prevCursorPos[i] = m_cursorPos[i];
    m_cursorPos[i] = event.x - m_center.x + m_halfSize.x;
    m_cursorOffsetY[i] = event.y - m_center.y;
    m_pointerInside[i] = false;
    if (PassesInsideTest(event.x, event.y, i))
    {
        m_pointerInside[i] = true;
        if (m_dragging && m_dragPointer == i)
            DragTo(i);
    }
}

void ScrubbingSlider::OnGuiButton(GuiButtonEvent& event)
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
        m_dragging = true;
        m_dragPointer = i;
        m_scrubPos[i] = m_cursorPos[i];
        return;
    }
    if (m_dragging && m_dragPointer == i)
    {
        m_prevCursorPos[i] = m_cursorPos[i];
        DragTo(i);
        if (GuiElement* handle = Handle())
            handle->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, 1.0f);
    }
    m_dragging = false;
    m_pressed = false;
    SendFinal(event.pointer);
}

void ScrubbingSlider::DragTo(int pointer)
{
    const int i = pointer & 1;
    const float k = ScrubFactor(m_cursorOffsetY[i], m_halfSize.y);
    m_scrubPos[i] = ScrubbedPosition(m_scrubPos[i], m_cursorPos[i], m_prevCursorPos[i], k);
    GuiElement* handle = Handle();
    if (handle)
        handle->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, k);
    const float W = 2.0f * m_halfSize.x;
    const float hw = HandleHalfWidth();
    m_scrubPos[i] = ClampToTrack(m_scrubPos[i], hw, W);
    if (handle)
        handle->SetLayoutRule(LayoutRule::Left, LayoutRule::Abs, m_scrubPos[i] - hw);
    const float t = TrackFraction(m_scrubPos[i], hw, W);
    DragToFraction(t);
}

void SeekBar::Layout(const GuiViewport& viewport, float dt, bool recurse)
{
    GuiElement::Layout(viewport, dt, recurse);
}

void SeekBar::SetValue(float value)
{
    m_value = value;
    SetMaterialFloat("u_value", Normalised(value));
}

void SeekBar::DragTo(int pointer)
{
    const float W = 2.0f * m_halfSize.x;
    const float t = W > 0.0f ? m_cursorPos[pointer & 1] / W : 0.0f;
    DragToFraction(t);
}

void SeekBar::HoverReport(int pointer, bool hovered)
{
    const float W = 2.0f * m_halfSize.x;
    Qe::BasicEvents::GUIHover event;
    event.text = m_action;
    event.pointer = pointer;
    event.hovered = hovered;
    event.value = m_min + (m_max - m_min) * (W > 0.0f ? m_cursorPos[pointer & 1] / W : 0.0f);
    Send(event);
}

void SeekBar::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (m_pointerInside[i] && event.pressed)
    {
        m_pressed = true;
        m_dragging = true;
        m_dragPointer = i;
        DragTo(i);
        return;
    }
    Slider::OnGuiButton(event);
}
