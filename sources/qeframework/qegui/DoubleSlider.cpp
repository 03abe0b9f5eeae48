#include "qeframework/qegui/DoubleSlider.h"

#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/detail/Scrub.h"
#include "qeframework/qegui/detail/SliderTrack.h"
#include "qeframework/qegui/detail/WidgetAction.h"

#include <algorithm>
#include <cmath>

float DoubleSlider::Normalised(float value) const
{
    return NormalisedOn(value, m_min, m_max);
}

float DoubleSlider::HalfWidth(const GuiElement* handle)
{
    return handle ? handle->GetHalfSize().x : 0.0f;
}

float DoubleSlider::Offset(const GuiElement* handle)
{
    if (!handle)
        return 0.0f;
    for (const LayoutRule& rule : handle->GetLayoutRules())
        if (rule.kind == LayoutRule::Left)
            return rule.value;
    return 0.0f;
}

void DoubleSlider::SetOffset(GuiElement* handle, float offset)
{
    if (handle)
        handle->SetLayoutRule(LayoutRule::Left, LayoutRule::Abs, offset);
}

void DoubleSlider::PlaceHandles()
{
    const float W = 2.0f * m_halfSize.x;
    SetOffset(HandleA(), Normalised(m_valueA) * (W - 2.0f * HalfWidth(HandleA())));
    SetOffset(HandleB(), Normalised(m_valueB) * (W - 2.0f * HalfWidth(HandleB())));
}

void DoubleSlider::Layout(const GuiViewport& viewport, float dt, bool recurse)
{
    GuiElement::Layout(viewport, dt, recurse);
    PlaceHandles();
    GuiElement::Layout(viewport, 0.0f, recurse);
}

void DoubleSlider::SetHandleValue(float& member, const char* uniform, float value)
{
    member = value;
    SetMaterialFloat(uniform, Normalised(value));
    PlaceHandles();
}

void DoubleSlider::SetValueA(float value)
{
    SetHandleValue(m_valueA, "u_valueA", value);
}

void DoubleSlider::SetValueB(float value)
{
    SetHandleValue(m_valueB, "u_valueB", value);
}

void DoubleSlider::StepUpA()
{
    SetValueA(std::clamp(m_valueA + StepOf(m_minIncrement), m_min, std::max(m_min, m_max)));
}

void DoubleSlider::StepDownA()
{
    SetValueA(std::clamp(m_valueA - StepOf(m_minDecrement), m_min, std::max(m_min, m_max)));
}

void DoubleSlider::StepUpB()
{
    SetValueB(std::clamp(m_valueB + StepOf(m_maxIncrement), m_min, std::max(m_min, m_max)));
}

void DoubleSlider::StepDownB()
{
    SetValueB(std::clamp(m_valueB - StepOf(m_maxDecrement), m_min, std::max(m_min, m_max)));
}

void DoubleSlider::SendValues(bool ongoing, int32_t pointer)
{
    Send(WidgetAction(m_action, m_argument, m_valueA, m_valueB, ongoing, pointer));
}

void DoubleSlider::DragHandle(GuiElement* handle, float position, float& value, const char* uniform)
{
    const float W = 2.0f * m_halfSize.x;
    const float hw = HalfWidth(handle);
    SetOffset(handle, position - hw);
    const float t = TrackFraction(position, hw, W);
    SetMaterialFloat(uniform, t);
    value = m_min + t * (m_max - m_min);
}

void DoubleSlider::FollowCursor(GuiElement* handle, int pointer, float& value, const char* uniform)
{
    const int i = pointer & 1;
    const float hw = HalfWidth(handle);
    m_cursorPos[i] = ClampToTrack(m_cursorPos[i], hw, 2.0f * m_halfSize.x);
    DragHandle(handle, m_cursorPos[i], value, uniform);
    SendValues(true, -1);
}

void DoubleSlider::DragA(int pointer)
{
    FollowCursor(HandleA(), pointer, m_valueA, "u_valueA");
}

void DoubleSlider::DragB(int pointer)
{
    FollowCursor(HandleB(), pointer, m_valueB, "u_valueB");
}

void DoubleSlider::DragBar(int pointer)
{
    const int i = pointer & 1;
    const float W = 2.0f * m_halfSize.x;
    float offA = Offset(HandleA());
    float offB = Offset(HandleB());
    const float hwA = HalfWidth(HandleA());
    const float hwB = HalfWidth(HandleB());
    float d = m_cursorPos[i] - m_prevCursorPos[i];
    d = std::max(d, -std::min(offA, offB));
    d = std::min(d, W - (std::max(offA, offB) + 2.0f * hwA));
    offA += d;
    offB += d;
    SetOffset(HandleA(), offA);
    SetOffset(HandleB(), offB);
    const float tA = W - 2.0f * hwA > 0.0f ? offA / (W - 2.0f * hwA) : 0.0f;
    const float tB = W - 2.0f * hwB > 0.0f ? offB / (W - 2.0f * hwB) : 0.0f;
    SetMaterialFloat("u_valueA", tA);
    SetMaterialFloat("u_valueB", tB);
    m_valueA = m_min + tA * (m_max - m_min);
    m_valueB = m_min + tB * (m_max - m_min);
    SendValues(true, -1);
}

void DoubleSlider::OnGuiCursor(GuiCursorEvent& event)
{
    if (!m_enabled)
        return;
    const int i = event.pointer & 1;
    m_prevCursorPos[i] = m_cursorPos[i];
    m_cursorPos[i] = event.x - m_center.x + m_halfSize.x;
    const float a = m_cursorPos[i] - Offset(HandleA());
    const float b = m_cursorPos[i] - Offset(HandleB());
    m_overA[i] = m_overB[i] = m_overBar[i] = false;
    if (a >= 0 && a < 2.0f * HalfWidth(HandleA()))
        m_overA[i] = true;
    else if (b >= 0 && b < 2.0f * HalfWidth(HandleB()))
        m_overB[i] = true;
    else if ((a > b && a > 0 && b < 0) || (b > a && b > 0 && a < 0))
        m_overBar[i] = true;
    m_pointerInside[i] = false;
    if (m_draggingA && m_dragPointerA == i)
    {
        m_pointerInside[i] = true;
        DragA(i);
    }
    else if (m_draggingB && m_dragPointerB == i)
    {
        m_pointerInside[i] = true;
        DragB(i);
    }
    else if (m_draggingBar && m_dragPointerBar == i)
    {
        m_pointerInside[i] = true;
        DragBar(i);
    }
    if (!m_pointerInside[i] && std::abs(m_center.x - event.x) < m_halfSize.x &&
        std::abs(m_center.y - event.y) < m_halfSize.y)
        m_pointerInside[i] = true;
}

void DoubleSlider::ReleaseDrags()
{
    const auto finish = [this](int32_t& dragPointer, auto drag)
    {
        if (dragPointer == -1)
            return;
        const int p = dragPointer & 1;
        m_prevCursorPos[p] = m_cursorPos[p];
        drag(p);
        dragPointer = -1;
    };
    finish(m_dragPointerA, [this](int p) { DragA(p); });
    finish(m_dragPointerB, [this](int p) { DragB(p); });
    finish(m_dragPointerBar, [this](int p) { DragBar(p); });
}

void DoubleSlider::OnGuiButton(GuiButtonEvent& event)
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
        if (m_overA[i])
        {
            m_draggingA = true;
            m_dragPointerA = i;
        }
        else if (m_overB[i])
        {
            m_draggingB = true;
            m_dragPointerB = i;
        }
        else if (m_overBar[i])
        {
            m_draggingBar = true;
            m_dragPointerBar = i;
        }
        return;
    }
    if (m_pressed)
        ReleaseDrags();
    m_draggingA = m_draggingB = m_draggingBar = false;
    m_pressed = false;
    SendValues(false, -1);
}

void DoubleSlider::OnGuiScroll(GuiScrollEvent& event)
{
    const int i = event.pointer & 1;
    if (event.requireHover && !m_pointerInside[i])
        return;
    const float s0 = StepOf(m_minIncrement);
    const double q = m_cursorPos[i];
    const double H = m_halfSize.x;
    const auto stepFor = [&](float increment, float decrement)
    {
        if (event.delta > 0.0f && increment != -1.0f)
            return increment;
        if (event.delta >= 0.0f)
            return s0;
        return decrement != -1.0f ? decrement : s0;
    };
    if (q < H - 0.05 * H)
    {
        const float step = stepFor(m_minIncrement, m_minDecrement);
        m_valueA += event.delta > 0.0f ? step : -step;
        m_valueA = std::clamp(m_valueA, m_min, std::max(m_min, m_valueB));
        SetMaterialFloat("u_valueA", Normalised(m_valueA));
        m_draggingA = false;
    }
    else if (q > 1.05 * H)
    {
        const float step = stepFor(m_maxIncrement, m_maxDecrement);
        m_valueB += event.delta > 0.0f ? step : -step;
        m_valueB = std::clamp(m_valueB, std::min(m_valueA, m_max), m_max);
        SetMaterialFloat("u_valueB", Normalised(m_valueB));
        m_draggingB = false;
    }
    m_pressed = false;
    SendValues(false, event.pointer);
}

float DoubleScrubbingSlider::Factor(int pointer) const
{
    return ScrubFactor(m_cursorOffsetY[pointer & 1], m_halfSize.y);
}

void DoubleScrubbingSlider::Scrub(GuiElement* handle, int pointer, float& value,
                                  const char* uniform)
{
    const int i = pointer & 1;
    const float k = Factor(i);
    m_scrubPos[i] = ScrubbedPosition(m_scrubPos[i], m_cursorPos[i], m_prevCursorPos[i], k);
    if (handle)
        handle->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, k);
    const float hw = HalfWidth(handle);
    m_scrubPos[i] = ClampToTrack(m_scrubPos[i], hw, 2.0f * m_halfSize.x);
    DragHandle(handle, m_scrubPos[i], value, uniform);
    SendValues(true, -1);
}

void DoubleScrubbingSlider::DragA(int pointer)
{
    Scrub(HandleA(), pointer, m_valueA, "u_valueA");
}

void DoubleScrubbingSlider::DragB(int pointer)
{
    Scrub(HandleB(), pointer, m_valueB, "u_valueB");
}

void DoubleScrubbingSlider::DragBar(int pointer)
{
    const int i = pointer & 1;
    const float k = Factor(i);
    if (GuiElement* a = HandleA())
        a->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, k);
    if (GuiElement* b = HandleB())
        b->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, k);
    // The bar moves by the scaled distance: scale the step the plain drag takes.
    const float previous = m_prevCursorPos[i];
    m_prevCursorPos[i] = m_cursorPos[i] - k * (m_cursorPos[i] - previous);
    DoubleSlider::DragBar(pointer);
    m_prevCursorPos[i] = previous;
}

void DoubleScrubbingSlider::OnGuiCursor(GuiCursorEvent& event)
{
    if (m_enabled)
        m_cursorOffsetY[event.pointer & 1] = event.y - m_center.y;
    DoubleSlider::OnGuiCursor(event);
}

void DoubleScrubbingSlider::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (!m_pointerInside[i])
    {
        m_pressed = false;
        return;
    }
    if (event.pressed)
        m_scrubPos[i] = m_cursorPos[i];
    if (event.pressed || !m_pressed)
    {
        DoubleSlider::OnGuiButton(event);
        return;
    }
    // The release: each final drag, then its handle's width back.
    const auto finish = [this](int32_t& dragPointer, auto drag, auto handles)
    {
        if (dragPointer == -1)
            return;
        const int p = dragPointer & 1;
        m_prevCursorPos[p] = m_cursorPos[p];
        drag(p);
        dragPointer = -1;
        handles();
    };
    const auto reset = [](GuiElement* h)
    {
        if (h)
            h->SetLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, 1.0f);
    };
    finish(
        m_dragPointerA, [this](int p) { DragA(p); }, [&] { reset(HandleA()); });
    finish(
        m_dragPointerB, [this](int p) { DragB(p); }, [&] { reset(HandleB()); });
    finish(
        m_dragPointerBar, [this](int p) { DragBar(p); },
        [&]
        {
            reset(HandleA());
            reset(HandleB());
        });
    m_draggingA = m_draggingB = m_draggingBar = false;
    m_pressed = false;
    SendValues(false, -1);
}
