#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiWidget.h"

#include <array>
#include <vector>

// Any number of values, one handle each (child i for value i; the colour stops of a palette
// editor, for instance). A press drags the handle nearest the pointer (the lower index on a
// tie). Events carry values 0 and 1 (0 where there is no such value).
class VE_API MultiSlider : public GuiWidget
{
public:
    MultiSlider(const std::string& action = std::string(),
                const std::string& argument = std::string())
        : GuiWidget(action, argument)
    {
    }

    void Layout(const GuiViewport& viewport, float dt, bool recurse) override;
    GuiElement* Clone() override { return new MultiSlider(*this); }
    virtual void DragHandle(int index, int pointer);

    void SetRange(float min, float max)
    {
        m_min = min;
        m_max = max;
    }
    // The slider takes the handle as its last child.
    void AddValue(GuiElement* handle, float value);
    // Forgets value index; the caller removes its handle from the tree.
    void RemoveValue(int index);
    int32_t GetCount() const { return m_count; }
    float GetValue(int index) const { return m_values.at(size_t(index)); }
    const std::vector<float>& GetValues() const { return m_values; }
    bool IsDragging(int index) const { return m_dragging.at(size_t(index)); }

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

protected:
    GuiElement* HandleOf(int index) const;
    float HalfWidth(int index) const;
    float Offset(int index) const;
    void SetOffset(int index, float offset);
    void SendValues(bool ongoing, int32_t pointer);
    // Pointer i's position on handle j: its offset and value.
    void MoveHandle(int index, float position);

    bool m_pointerInside[2] = {false, false};
    int32_t m_count = 0;
    std::vector<std::array<bool, 2>> m_nearest;
    float m_cursorPos[2] = {0.0f, 0.0f};
    std::vector<float> m_values;
    float m_min = 0.0f;
    float m_max = 0.0f;
    std::vector<bool> m_dragging;
    std::vector<int32_t> m_dragPointer;
};

// The multi-value slider with scrubbing; its events name the handle index as argument.
class VE_API MultiScrubbingSlider : public MultiSlider
{
public:
    using MultiSlider::MultiSlider;
    GuiElement* Clone() override { return new MultiScrubbingSlider(*this); }
    void DragHandle(int index, int pointer) override;
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

private:
    float m_scrubPos[2] = {0.0f, 0.0f};
    float m_prevCursorPos[2] = {0.0f, 0.0f};
    float m_cursorOffsetY[2] = {0.0f, 0.0f};
};
