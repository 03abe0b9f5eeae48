#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiWidget.h"

#include <string>

// A window the user drags: a press over it starts a drag of that pointer (and consumes the
// press); every move inside sends GUIAction with the pointer position (ongoing), and the
// release, or leaving the element, ends it with the last position inside (ongoing false).
class VE_API DraggableWindow : public GuiWidget
{
public:
    DraggableWindow(const std::string& action, const std::string& argument)
        : GuiWidget(action, argument)
    {
    }
    GuiElement* Clone() override { return new DraggableWindow(*this); }
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;
    bool IsDragging(int pointer) const { return m_dragging[pointer & 1]; }

private:
    bool m_dragging[2] = {false, false};
    float m_cursorX[2] = {0.0f, 0.0f};
    float m_cursorY[2] = {0.0f, 0.0f};
};

// An element the user picks up: while dragged its centre follows the pointer. A press
// already consumed by another draggable does not start a drag.
class VE_API Draggable : public GuiWidget
{
public:
    explicit Draggable(const std::string& action) : GuiWidget(action, std::string()) {}
    GuiElement* Clone() override { return new Draggable(*this); }
    // The base layout without the children, then the centre is the dragged position.
    void Layout(const GuiViewport& viewport, float dt, bool recurse) override;
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

    const glm::vec2& GetPosition() const { return m_position; }
    void SetPosition(const glm::vec2& position) { m_position = position; }
    bool IsDragging() const { return m_dragging; }
    void StopDragging() { m_dragging = false; }

private:
    bool m_dragging = false;
    glm::vec2 m_position{0.0f};
    glm::vec2 m_cursor{0.0f};
};
