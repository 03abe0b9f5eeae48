#include "qeframework/qegui/ScrollWindow.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <algorithm>
#include <cmath>

void ScrollWindow::RegisterInput(Qe::EventManager* eventManager, uint64_t mask)
{
    GuiElement::RegisterInput(eventManager, mask);
    if (!eventManager)
        return;
    AddGuiListeners(*eventManager, mask, this, this, this);
    m_eventManager = eventManager;
}

void ScrollWindow::UnregisterInput()
{
    GuiElement::UnregisterInput();
    RemoveGuiListeners(this, this, this);
    m_dragging = false;
    m_inputLocked = false;
}

void ScrollWindow::Layout(const GuiViewport& viewport, float dt, bool recurse)
{
    m_scrollTime += dt;
    if (m_dragging && m_holdTimer > 0.0f)
    {
        m_holdTimer -= dt;
        if (m_holdTimer <= 0.0f)
            m_dragging = false;
    }
    const float dtc = std::min(dt, 0.1f);
    const float s = AxisScale();
    float L = m_contentLength * s;
    const float S = m_snapInterval * s;
    const bool snapping = S > 0.0f;
    const float E = 2.0f * m_halfSize[m_axis];
    if (L < E)
    {
        L = E;
        m_offset = 0.0f;
    }
    if (!m_dragging && !m_barDragging)
    {
        const float o = m_offset;
        float v = m_velocity;
        const float m = 0.7f * m_halfSize[m_axis];
        // Without snapping the resting limit is the plain 0.7 of the half extent (the
        // "no snapping" value is no interval to cut it to).
        const float mCut = snapping ? m - std::fmod(m, S) : m;
        if (o < 0.0f)
        {
            v -= 60.0f * o * dtc;
            v -= 10.0f * v * dtc;
        }
        else if (o > L - mCut)
        {
            v += 60.0f * (L - mCut - o) * dtc;
            v -= 10.0f * v * dtc;
        }
        else
        {
            const float F = snapping ? std::fmod(S / 2.0f + o, S) - S / 2.0f : 0.0f;
            v -= 200.0f * F * dtc;
            const float k = snapping && std::abs(F) < 0.3f * S && std::abs(v) < 0.1f ? 20.0f : 5.0f;
            v -= k * v * dtc;
        }
        m_velocity = v;
        m_offset = o + v * dtc;
        if (m_dragStarted)
        {
            m_dragStarted = false;
            GuiElement::SetEnabled(true);
        }
    }
    GuiElement::Layout(viewport, dtc, false);
    const glm::vec4 window = GetRect();
    const float o = m_offset;
    const glm::vec4 content = m_vertical
                                  ? glm::vec4(window.x, window.y + o, window.z, window.y + o - L)
                                  : glm::vec4(window.x - o, window.y, window.x - o + L, window.w);
    const glm::vec2 leftTop(window.x, window.y);
    const glm::vec2 rightBottom(window.z, window.w);
    if (recurse)
        for (GuiElement* child : m_children)
        {
            child->SetInterval(leftTop, rightBottom);
            LayoutChildIn(child, content, viewport, dtc);
        }
    SetClipRect(leftTop, rightBottom);
    SetMaterialFloat("u_offset", m_offset);
    SetMaterialFloat("u_scrollingLength", m_contentLength * s);
    SetMaterialInt("u_scrollBarDirection", m_vertical ? 1 : 0);
    SetMaterialInt("u_showBackground", m_hovered[0] || m_hovered[1] ? 1 : 0);
}

void ScrollWindow::Draw(const glm::mat4& viewProjection, bool recurse)
{
    TextEngine::Instance().Flush();
    auto& gl = OpenGL::Get();
    // The projection's scales give the GUI space's half extents (H·A and H).
    const float halfWidth = viewProjection[0][0] != 0.0f ? 1.0f / viewProjection[0][0] : 1.0f;
    const float halfHeight = viewProjection[1][1] != 0.0f ? 1.0f / viewProjection[1][1] : 1.0f;
    const glm::vec4 window = GetRect();
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(GLint((window.x + halfWidth) / m_unitsPerPixel.x),
               GLint((window.w + halfHeight) / m_unitsPerPixel.y),
               GLsizei(std::max(0.0f, 2.0f * m_halfSize.x / m_unitsPerPixel.x)),
               GLsizei(std::max(0.0f, 2.0f * m_halfSize.y / m_unitsPerPixel.y)));
    GuiElement::Draw(viewProjection, recurse);
    TextEngine::Instance().Flush();
    gl.Disable(GL_SCISSOR_TEST);
}

bool ScrollWindow::InBarZone(float x, float y) const
{
    return m_vertical ? x > (m_center.x + m_halfSize.x) - 0.1f
                      : y < (m_center.y - m_halfSize.y) + 0.1f;
}

void ScrollWindow::DragBarTo(float x, float y)
{
    float t = m_vertical ? 1.0f - ((y - m_center.y) + m_halfSize.y) * 0.5f / m_halfSize.y
                         : ((x - m_center.x) + m_halfSize.x) * 0.5f / m_halfSize.x;
    if (!std::isfinite(t))
        t = 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    m_offset = t * m_contentLength * AxisScale();
}

void ScrollWindow::OnGuiCursor(GuiCursorEvent& event)
{
    if (m_inputLocked)
        return;
    const int i = event.pointer & 1;
    m_prevCursorPos[i] = m_cursorPos[i];
    const glm::vec2 position((m_center.x + m_halfSize.x) - event.x,
                             (event.y - m_center.y) - m_halfSize.y);
    m_cursorPos[i] = position[m_axis];
    m_contentHovered[i] = false;
    m_hovered[i] = false;
    const bool waived = m_dragging || m_barDragging;
    if (!(waived || (std::abs(m_center.x - event.x) < m_halfSize.x &&
                     std::abs(m_center.y - event.y) < m_halfSize.y)))
        return;
    m_hovered[i] = InBarZone(event.x, event.y);
    m_contentHovered[i] = true;
    if (m_dragging && m_dragPointer == i && m_lastSampleTime != m_scrollTime)
    {
        const float d = m_cursorPos[i] - m_prevCursorPos[i];
        if (std::abs(m_pressPos[i] - m_cursorPos[i]) > m_dragThreshold * m_halfSize[m_axis] ||
            m_dragStarted)
        {
            if (!m_dragStarted)
            {
                m_dragStarted = true;
                GuiElement::SetEnabled(false);
            }
            m_offset += d;
            m_velocity = d / (m_scrollTime - m_lastSampleTime);
            m_lastSampleTime = m_scrollTime;
        }
    }
    else if (m_barDragging && m_dragPointer == i)
        DragBarTo(event.x, event.y);
}

void ScrollWindow::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (m_hovered[i])
    {
        if (event.pressed)
        {
            m_barDragging = true;
            m_dragPointer = i;
        }
        else
            m_dragging = m_barDragging = m_pressed = false;
        return;
    }
    if (m_contentHovered[i])
    {
        m_holdTimer = 0.0f;
        if (event.pressed)
        {
            m_dragStarted = false;
            GuiElement::SetEnabled(true);
            m_pressed = true;
            m_dragging = true;
            m_dragPointer = i;
            m_velocity = 0.0f;
            m_prevCursorPos[i] = m_pressPos[i] = m_cursorPos[i];
            m_lastSampleTime = m_scrollTime;
        }
        else
            m_dragging = m_barDragging = m_pressed = false;
        return;
    }
    m_pressed = false;
}

void ScrollWindow::OnGuiScroll(GuiScrollEvent& event)
{
    const int i = event.pointer & 1;
    if (event.requireHover && !m_contentHovered[i])
        return;
    const float d = std::clamp(-0.15f * event.delta, -0.2f, 0.2f);
    const float L = m_contentLength * AxisScale();
    const float m = 0.7f * m_halfSize[m_axis];
    const float o = m_offset;
    if ((o < 0.0f && d < 0.0f) || (o > L - m && d > 0.0f))
        return;
    m_dragging = true;
    m_holdTimer = 0.075f;
    m_offset = o + d;
    // Two steps in one frame have no time between them: the fling is the fastest allowed.
    const float elapsed = m_scrollTime - m_lastSampleTime;
    m_velocity = elapsed > 0.0f ? std::clamp(d / elapsed, -15.0f, 15.0f)
                                : (d > 0.0f   ? 15.0f
                                   : d < 0.0f ? -15.0f
                                              : 0.0f);
    m_lastSampleTime = m_scrollTime;
}

void ScrollWindowNoDrag::OnGuiCursor(GuiCursorEvent& event)
{
    if (m_inputLocked)
        return;
    const int i = event.pointer & 1;
    m_contentHovered[i] = false;
    m_hovered[i] = false;
    if (!(m_barDragging || (std::abs(m_center.x - event.x) < m_halfSize.x &&
                            std::abs(m_center.y - event.y) < m_halfSize.y)))
        return;
    m_hovered[i] = InBarZone(event.x, event.y);
    m_contentHovered[i] = true;
    if (m_barDragging && m_dragPointer == i)
        DragBarTo(event.x, event.y);
}

void ScrollWindowNoDrag::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (m_hovered[i])
    {
        if (event.pressed)
        {
            m_barDragging = true;
            m_dragPointer = i;
        }
        else
            m_barDragging = m_pressed = false;
        return;
    }
    if (m_contentHovered[i])
    {
        m_holdTimer = 0.0f;
        if (!event.pressed)
            m_dragging = m_barDragging = m_pressed = false;
        return;
    }
    m_pressed = false;
}
