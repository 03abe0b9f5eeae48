#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiWidget.h"

// A value in [min, max] set by dragging the handle (child 0, whose first layout rule is
// its left rule in GUI units) or by scroll steps. Drag updates send GUIAction with
// ongoing true, the release and scroll steps the final value with ongoing false and the
// pointer; hovering reports the value under the pointer (GUIHover, text = action). The
// material gets the normalised value as "u_value".
class VE_API Slider : public GuiWidget, public GuiScrollListener
{
public:
    Slider(const std::string& action = std::string(), const std::string& argument = std::string())
        : GuiWidget(action, argument)
    {
    }

    // Base layout, handle placed from the value, base layout again.
    void Layout(const GuiViewport& viewport, float dt, bool recurse) override;
    GuiElement* Clone() override { return new Slider(*this); }

    // Not clamped; no event.
    virtual void SetValue(float value);
    virtual void DragTo(int pointer);

    void SetRange(float min, float max)
    {
        m_min = min;
        m_max = max;
    }
    // -1: a hundredth of the range.
    void SetIncrement(float increment) { m_increment = increment; }
    float GetValue() const { return m_value; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    bool IsDragging() const { return m_dragging; }
    // One step up or down, clamped to the range; no event.
    void StepUp();
    void StepDown();

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;
    void OnGuiScroll(GuiScrollEvent& event) override;

protected:
    GuiScrollListener* ScrollListener() override { return this; }
    float Step() const { return m_increment == -1.0f ? (m_max - m_min) * 0.01f : m_increment; }
    float Normalised(float value) const;
    GuiElement* Handle() const { return m_children.empty() ? nullptr : m_children.front(); }
    float HandleHalfWidth() const;
    void PlaceHandle();
    bool PassesInsideTest(float x, float y, int pointer) const;
    virtual void HoverReport(int pointer, bool hovered);
    void SendFinal(int pointer);
    // A drag reached t of the track: the shown and held value follow, and an ongoing action
    // is sent.
    void DragToFraction(float t);

    bool m_pointerInside[2] = {false, false};
    float m_cursorPos[2] = {0.0f, 0.0f};
    float m_value = 0.0f;
    float m_min = 0.0f;
    float m_max = 0.0f;
    float m_increment = -1.0f;
    bool m_dragging = false;
    int32_t m_dragPointer = -1;
};

// A slider for fine adjustment: while dragging, the further the pointer moves away from
// the slider (above or below), the less the handle follows it (down to a tenth), and the
// handle narrows (its constAspect rule) to show it. No hover reports.
class VE_API ScrubbingSlider : public Slider
{
public:
    using Slider::Slider;
    GuiElement* Clone() override { return new ScrubbingSlider(*this); }
    void DragTo(int pointer) override;
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

protected:
    float m_scrubPos[2] = {0.0f, 0.0f};
    float m_prevCursorPos[2] = {0.0f, 0.0f};
    float m_cursorOffsetY[2] = {0.0f, 0.0f};
};

// A position bar without a handle (media playback): a press jumps to the pointer at once;
// dragging past the ends gives values outside the range.
class VE_API SeekBar : public Slider
{
public:
    using Slider::Slider;
    GuiElement* Clone() override { return new SeekBar(*this); }
    void Layout(const GuiViewport& viewport, float dt, bool recurse) override;
    void SetValue(float value) override;
    void DragTo(int pointer) override;
    void OnGuiButton(GuiButtonEvent& event) override;

protected:
    void HoverReport(int pointer, bool hovered) override;
};
