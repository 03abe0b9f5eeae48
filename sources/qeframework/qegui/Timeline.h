#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"

#include <functional>

// The time axis of the key-frame menu: a horizontal strip (usually inside a horizontal
// scroll window, which passes the visible part with SetInterval) with tick marks labelled in
// seconds, whose spacing follows the zoom; presses and drags on the visible strip become
// seek requests in milliseconds through the installed callback. Tick marks are children
// whose names contain "tickMark"; other children are left alone. Sends no GUI events.
class VE_API Timeline : public GuiElement, public GuiCursorListener, public GuiButtonListener
{
public:
    Timeline() = default;

    // The most tick marks a timeline makes; a finer spacing is widened to stay below.
    static constexpr int32_t kMaxTicks = 1000;

    void RegisterInput(Qe::EventManager* eventManager, uint64_t mask) override;
    void UnregisterInput() override;
    void SetInterval(const glm::vec2& leftTop, const glm::vec2& rightBottom) override;
    GuiElement* Clone() override { return new Timeline(*this); }

    // Rebuilds the ticks (forced when the duration changed).
    void SetDuration(int32_t milliseconds);
    int32_t GetDuration() const { return m_durationMs; }
    void SetBaseWidth(float width);
    float GetBaseWidth() const { return m_baseWidth; }
    // Rebuilds the ticks, then widens the first width rule to zoom times the base width.
    void SetZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    void SetSeekCallback(std::function<void(int32_t)> callback)
    {
        m_seekCallback = std::move(callback);
    }
    bool GetTicksRebuilt() const { return m_ticksRebuilt; }
    void SetTicksRebuilt(bool rebuilt) { m_ticksRebuilt = rebuilt; }
    int32_t GetTickStep() const { return m_tickStep; }
    int32_t GetCursorTime(int pointer) const { return m_cursorTimeMs[pointer & 1]; }
    bool IsDragging() const { return m_dragging; }

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

private:
    void RebuildTicks(bool force);

    Qe::EventManager* m_eventManager = nullptr;
    int32_t m_durationMs = 0;
    int32_t m_tickStep = 0;
    float m_baseWidth = 0.0f;
    float m_zoom = 1.0f;
    glm::vec2 m_visibleTopLeft{0.0f};
    glm::vec2 m_visibleBottomRight{0.0f};
    bool m_dragging = false;
    int32_t m_dragPointer = -1;
    int32_t m_cursorTimeMs[2] = {-1, -1};
    std::function<void(int32_t)> m_seekCallback;
    bool m_ticksRebuilt = false;
};
