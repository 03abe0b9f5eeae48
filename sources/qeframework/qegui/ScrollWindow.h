#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"

#include <limits>

// A window onto content longer than itself along one axis (vertical by default). The user
// drags the content (once the pointer has moved past a threshold; the content's widgets are
// disabled for the rest of that drag), drags the scroll bar along the right (or bottom)
// edge, or scrolls with the wheel. At rest the content glides with damping, springs back
// when pulled beyond either end and settles on multiples of the snap interval. Children
// are laid out in the content rectangle and clipped to the window (GUI clip rectangle and
// GL scissor). The material gets "u_offset", "u_scrollingLength", "u_scrollBarDirection"
// and "u_showBackground". It sends no GUI events.
class VE_API ScrollWindow : public GuiElement,
                            public GuiCursorListener,
                            public GuiButtonListener,
                            public GuiScrollListener
{
public:
    ScrollWindow() = default;

    void Draw(const glm::mat4& viewProjection, bool recurse) override;
    void RegisterInput(Qe::EventManager* eventManager, uint64_t mask) override;
    void UnregisterInput() override;
    void Layout(const GuiViewport& viewport, float dt, bool recurse) override;

    // Points (menus pass rows times the row height).
    void SetContentLength(float points) { m_contentLength = points; }
    float GetContentLength() const { return m_contentLength; }
    // Points; the scroll position settles on its multiples.
    void SetSnapInterval(float points) { m_snapInterval = points; }
    float GetSnapInterval() const { return m_snapInterval; }
    void SetScrollPosition(float offset) { m_offset = offset; }
    float GetScrollPosition() const { return m_offset; }
    float GetContentExtent() const { return m_contentLength * m_unitsPerPixel[m_axis]; }
    void SetDragThreshold(float threshold) { m_dragThreshold = threshold; }
    void SetInputLocked(bool locked) { m_inputLocked = locked; }
    void SetHorizontal()
    {
        m_axis = 0;
        m_vertical = false;
    }
    void SetVertical()
    {
        m_axis = 1;
        m_vertical = true;
    }
    bool IsVertical() const { return m_vertical; }
    float GetVelocity() const { return m_velocity; }
    bool IsDragging() const { return m_dragging; }
    bool IsBarDragging() const { return m_barDragging; }

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;
    void OnGuiScroll(GuiScrollEvent& event) override;

protected:
    // GUI units per point along the axis.
    float AxisScale() const { return m_unitsPerPixel[m_axis] / m_pointScale[m_axis]; }
    bool InBarZone(float x, float y) const;
    void DragBarTo(float x, float y);

    bool m_dragging = false;
    bool m_barDragging = false;
    int32_t m_dragPointer = 0;
    bool m_contentHovered[2] = {false, false};
    bool m_inputLocked = false;
    float m_contentLength = 1.0f;
    float m_holdTimer = 0.0f;
    float m_offset = 0.0f;
    bool m_vertical = true;
    int m_axis = 1;
    Qe::EventManager* m_eventManager = nullptr;
    float m_dragThreshold = 0.1f;
    float m_cursorPos[2] = {0.0f, 0.0f};
    float m_prevCursorPos[2] = {0.0f, 0.0f};
    float m_pressPos[2] = {0.0f, 0.0f};
    float m_velocity = 0.0f;
    float m_lastSampleTime = 0.0f;
    float m_scrollTime = 0.0f;
    float m_snapInterval = std::numeric_limits<float>::lowest();
    bool m_dragStarted = false;
};

// The scroll window without content dragging: the bar and the wheel only.
class VE_API ScrollWindowNoDrag : public ScrollWindow
{
public:
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;
};
