#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiWidget.h"

// A low and a high value with two handles (child 0 for A, child 1 for B) and the bar
// between them, which moves both. Dragging does not keep the values in order; scroll steps
// on the left half move A (up to B), on the right half B (down to A). The material gets
// "u_valueA" and "u_valueB". Events carry both values.
class VE_API DoubleSlider : public GuiWidget, public GuiScrollListener
{
public:
    DoubleSlider(const std::string& action = std::string(),
                 const std::string& argument = std::string())
        : GuiWidget(action, argument)
    {
    }

    void Layout(const GuiViewport& viewport, float dt, bool recurse) override;
    GuiElement* Clone() override { return new DoubleSlider(*this); }

    virtual void SetValueA(float value);
    virtual void SetValueB(float value);
    virtual void DragA(int pointer);
    virtual void DragB(int pointer);
    virtual void DragBar(int pointer);

    void SetRange(float min, float max)
    {
        m_min = min;
        m_max = max;
    }
    void SetMinIncrement(float step) { m_minIncrement = step; }
    void SetMinDecrement(float step) { m_minDecrement = step; }
    void SetMaxIncrement(float step) { m_maxIncrement = step; }
    void SetMaxDecrement(float step) { m_maxDecrement = step; }
    float GetValueA() const { return m_valueA; }
    float GetValueB() const { return m_valueB; }
    float GetMinIncrement() const { return m_minIncrement; }
    float GetMinDecrement() const { return m_minDecrement; }
    float GetMaxIncrement() const { return m_maxIncrement; }
    float GetMaxDecrement() const { return m_maxDecrement; }
    bool IsDragging() const { return m_draggingA || m_draggingB || m_draggingBar; }
    // Steps clamped to the range only (A may pass B); no event.
    void StepUpA();
    void StepDownA();
    void StepUpB();
    void StepDownB();

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;
    void OnGuiScroll(GuiScrollEvent& event) override;

protected:
    GuiScrollListener* ScrollListener() override { return this; }
    float StepOf(float member) const { return member == -1.0f ? (m_max - m_min) * 0.01f : member; }
    float Normalised(float value) const;
    GuiElement* HandleA() const { return m_children.size() > 0 ? m_children[0] : nullptr; }
    GuiElement* HandleB() const { return m_children.size() > 1 ? m_children[1] : nullptr; }
    static float HalfWidth(const GuiElement* handle);
    static float Offset(const GuiElement* handle);
    void PlaceHandles();
    void SetOffset(GuiElement* handle, float offset);
    // Drags one handle to pointer i's position: its value and the uniform.
    void DragHandle(GuiElement* handle, float position, float& value, const char* uniform);
    // Drags one handle to pointer i's position kept on the track and sends the values.
    void FollowCursor(GuiElement* handle, int pointer, float& value, const char* uniform);
    // Sets one handle's value (A's or B's) with its uniform and places the handles.
    void SetHandleValue(float& member, const char* uniform, float value);
    void SendValues(bool ongoing, int32_t pointer);
    void ReleaseDrags();

    bool m_pointerInside[2] = {false, false};
    bool m_overA[2] = {false, false};
    bool m_overB[2] = {false, false};
    bool m_overBar[2] = {false, false};
    float m_cursorPos[2] = {0.0f, 0.0f};
    float m_prevCursorPos[2] = {0.0f, 0.0f};
    float m_valueA = 0.0f;
    float m_valueB = 0.0f;
    float m_min = 0.0f;
    float m_max = 0.0f;
    float m_minIncrement = -1.0f;
    float m_minDecrement = -1.0f;
    float m_maxIncrement = -1.0f;
    float m_maxDecrement = -1.0f;
    bool m_draggingA = false;
    bool m_draggingB = false;
    bool m_draggingBar = false;
    int32_t m_dragPointerA = -1;
    int32_t m_dragPointerB = -1;
    int32_t m_dragPointerBar = -1;
};

// The double slider with scrubbing (see ScrubbingSlider): far from the slider the handles
// follow the pointer less and narrow.
class VE_API DoubleScrubbingSlider : public DoubleSlider
{
public:
    using DoubleSlider::DoubleSlider;
    GuiElement* Clone() override { return new DoubleScrubbingSlider(*this); }
    void SetValueA(float value) override { DoubleSlider::SetValueA(value); }
    void SetValueB(float value) override { DoubleSlider::SetValueB(value); }
    void DragA(int pointer) override;
    void DragB(int pointer) override;
    void DragBar(int pointer) override;
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

private:
    float Factor(int pointer) const;
    void Scrub(GuiElement* handle, int pointer, float& value, const char* uniform);

    float m_scrubPos[2] = {0.0f, 0.0f};
    float m_cursorOffsetY[2] = {0.0f, 0.0f};
};
