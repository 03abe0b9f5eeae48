#include "qeframework/qegui/Timeline.h"

#include "logging/Print.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <cmath>
#include <cstdio>
#include <memory>

void Timeline::RegisterInput(Qe::EventManager* eventManager, uint64_t mask)
{
    GuiElement::RegisterInput(eventManager, mask);
    if (!eventManager)
        return;
    AddGuiListeners(*eventManager, mask, this, this);
    m_eventManager = eventManager;
}

void Timeline::UnregisterInput()
{
    GuiElement::UnregisterInput();
    RemoveGuiListeners(this, this);
}

void Timeline::SetInterval(const glm::vec2& leftTop, const glm::vec2& rightBottom)
{
    m_visibleTopLeft = leftTop;
    m_visibleBottomRight = rightBottom;
}

void Timeline::SetDuration(int32_t milliseconds)
{
    const bool changed = milliseconds != m_durationMs;
    m_durationMs = milliseconds;
    RebuildTicks(changed);
}

void Timeline::SetBaseWidth(float width)
{
    m_baseWidth = width;
    RebuildTicks(false);
}

void Timeline::SetZoom(float zoom)
{
    m_zoom = zoom;
    RebuildTicks(false);
    for (LayoutRule& rule : m_layoutRules)
        if (rule.kind == LayoutRule::Width)
        {
            rule.value = zoom * m_baseWidth;
            break;
        }
}

void Timeline::RebuildTicks(bool force)
{
    if (m_baseWidth < 0.0f || m_durationMs < 0 || m_zoom < 0.0f)
        return;
    const float secs = float(m_durationMs) * 0.001f;
    // A duration of 0 has no whole second to mark; the width per second is then undefined.
    const float perSecond = secs > 0.0f ? (m_baseWidth / secs) * m_zoom : 0.0f;
    const int32_t k = std::isfinite(perSecond) && perSecond < 1e6f ? int32_t(perSecond) : 1000000;
    const double f = std::pow(0.95, double(k));
    int32_t n = int32_t(std::ceil(30.0 * f));
    if (n == 0)
        n = 1;
    const int32_t T = int32_t(secs);
    int32_t q = T / n;
    if (q == 0)
        q = 1;
    const int32_t step = std::max(1, T / q);
    const int32_t r = T % q;
    int32_t first = step;
    if (r != 0)
        first = int32_t(std::ceil((step + r) * 0.5));
    if (step == m_tickStep && !force)
        return;
    m_ticksRebuilt = true;
    ForEachChild(
        [this](GuiElement* child)
        {
            if (child->GetName().find("tickMark") != std::string::npos)
                delete RemoveChild(child);
        });
    m_tickStep = step;
    if (m_durationMs <= 0)
        return;

    // Every tick is a quad with its own material and label: a duration of days at a
    // spacing of seconds would make millions. Past kMaxTicks the spacing widens.
    int32_t spacing = step;
    if (first < T && (int64_t(T) - first) / step + 1 > kMaxTicks)
    {
        spacing = int32_t((int64_t(T) - first + kMaxTicks - 1) / kMaxTicks);
        VE_LOG_WARNING("Timeline %s: %d s with a tick every %d s would make more than %d tick "
                       "marks; one every %d s is drawn",
                       m_name.c_str(), T, step, kMaxTicks, spacing);
    }
    const int32_t minimum = TextEngine::Instance().GetFontStyle("Minimum");
    for (int32_t pos = first; pos < T; pos += spacing)
    {
        const std::string name = m_name + "_tickMark_" + std::to_string(pos);
        auto* tick = new GuiElement();
        tick->SetNameAndAction(name, nullptr);
        RenderProxy proxy;
        auto quad = std::make_shared<ScreenQuad>();
        quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
        proxy.SetMesh(quad);
        Qe::Shader* shader = ShaderCache::Instance().GetProgram("Sprite.fs", "Sprite.vs");
        const std::string materialName = name + "_material";
        MaterialTemplatePtr materialTemplate =
            MaterialRegistry::Instance().CreateTemplate(materialName, shader);
        proxy.SetMaterial(materialTemplate->CreateInstance(materialName));
        // The timeline's colour as stored (already linear): setting it through SetColor
        // would convert it a second time.
        proxy.m_colors = m_renderProxy.m_colors;
        tick->SetRenderProxy(proxy);
        tick->AddLayoutRule(LayoutRule::Width, LayoutRule::Pt, 3.0f);
        tick->AddLayoutRule(LayoutRule::Height, LayoutRule::Rel, 30.0f);
        tick->AddLayoutRule(LayoutRule::Top, LayoutRule::Rel, 35.0f);
        tick->AddLayoutRule(LayoutRule::Left, LayoutRule::Rel,
                            (100000.0f / float(m_durationMs)) * float(pos));
        auto* label = new Label();
        label->SetNameAndAction(name + "_label", nullptr);
        char text[32];
        std::snprintf(text, sizeof text, " %d ", pos);
        label->SetText(text, minimum, true);
        label->SetAlignment(2);
        label->AddLayoutRule(LayoutRule::Left, LayoutRule::Pt, -7.5f);
        label->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, -7.5f);
        label->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 0.0f);
        label->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0.0f);
        tick->AddChild(label);
        AddChild(tick);
    }
}

void Timeline::OnGuiCursor(GuiCursorEvent& event)
{
    const int i = event.pointer & 1;
    if (m_center.y - m_halfSize.y < event.y && event.y < m_center.y + m_halfSize.y &&
        m_visibleTopLeft.x < event.x && event.x < m_visibleBottomRight.x && m_halfSize.x > 0.0f)
    {
        m_cursorTimeMs[i] = int32_t(((event.x - m_center.x) + m_halfSize.x) * float(m_durationMs) *
                                    0.5f / m_halfSize.x);
        if (m_dragging && m_dragPointer == i && m_seekCallback)
            m_seekCallback(m_cursorTimeMs[i]);
        return;
    }
    m_cursorTimeMs[i] = -1;
}

void Timeline::OnGuiButton(GuiButtonEvent& event)
{
    const int i = event.pointer & 1;
    if (event.pressed && m_cursorTimeMs[i] > 0)
    {
        m_dragging = true;
        m_dragPointer = i;
        if (m_seekCallback)
            m_seekCallback(m_cursorTimeMs[i]);
        return;
    }
    m_dragging = false;
}
