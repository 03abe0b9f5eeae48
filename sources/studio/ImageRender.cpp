#include "studio/ImageRender.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"

#include <algorithm>

ImageRender::ImageRender(ImageRenderServices* services) : m_services(services) {}

void ImageRender::AddRender(const std::shared_ptr<ImagePanel>& panel)
{
    if (panel)
        m_renders.push_back({panel->GetSource(), panel});
}

void ImageRender::RemoveRender(const std::shared_ptr<ImagePanel>& panel)
{
    const auto it = std::find_if(m_renders.begin(), m_renders.end(),
                                 [&](const Render& r) { return r.panel == panel; });
    if (it != m_renders.end())
        m_renders.erase(it);
}

bool ImageRender::IsEnabled(int source) const
{
    return std::find(m_enabledSources.begin(), m_enabledSources.end(), source) !=
           m_enabledSources.end();
}

std::vector<ImageRender::Render> ImageRender::GetActiveRenders(bool includeStudio) const
{
    std::vector<Render> active;
    for (const Render& r : m_renders)
        if (IsEnabled(r.source) && (includeStudio || r.source != 2))
            active.push_back(r);
    return active;
}

std::vector<ImageRender::Render> ImageRender::GetRendersOfSource(int source) const
{
    std::vector<Render> of;
    for (const Render& r : m_renders)
        if (r.source == source)
            of.push_back(r);
    return of;
}

std::vector<std::string> ImageRender::GetRenderNames() const
{
    std::vector<std::string> names;
    for (const Render& r : m_renders)
        names.push_back(r.panel->GetName());
    return names;
}

int ImageRender::GetCurrentSource() const
{
    if (m_enabledSources.empty())
        return 2;
    return m_enabledSources.size() >= 2 ? m_enabledSources[1] : m_enabledSources[0];
}

void ImageRender::SetSourceEnabled(int source, bool enabled)
{
    if (source == 3)
    {
        for (const Render& r : m_renders)
            if (r.source != 2)
                r.panel->SetVisible(false);
        return;
    }
    if (enabled)
    {
        if (!IsEnabled(source))
            m_enabledSources.push_back(source);
        for (const Render& r : m_renders)
            if (r.source == source)
                r.panel->SetVisible(true);
            else if (r.source != 2)
                r.panel->SetVisible(false);
        return;
    }
    const auto it = std::find(m_enabledSources.begin(), m_enabledSources.end(), source);
    if (it == m_enabledSources.end())
        return;
    m_enabledSources.erase(it);
    for (const Render& r : m_renders)
        if (r.source == source)
            r.panel->SetVisible(false);
}

void ImageRender::HighlightAfter(int index)
{
    const int n = index + 1;
    const int c = int(m_renders.size());
    if (n < 0 || n > c || c == 0)
        return;
    for (int i = 0; i < c; ++i)
        m_renders[size_t(i)].panel->SetHighlighted(i == n);
}

void ImageRender::ClearHighlights()
{
    for (const Render& r : m_renders)
        r.panel->SetHighlighted(false);
}

std::array<glm::vec3, 4> ImageRender::Corners(const ImagePanel& panel)
{
    const glm::vec2 size = panel.GetPixelSize();
    const float m = std::max(size.x, size.y);
    // A picture without pixels is drawn as a point, never with a division by zero.
    const float e = m > 0.0f ? 0.1f * size.x / m : 0.0f;
    const float f = m > 0.0f ? -0.1f * (1.0f - size.y / m) : 0.0f;
    const int layout = panel.GetLayout();
    if (layout >= 1 && layout <= 4)
        return {glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f)};
    const float s = layout == 0 ? panel.GetScale() : 1.0f;
    const glm::mat4& frame = panel.GetTransform();
    const glm::vec3 p = panel.GetPosition();
    auto corner = [&](float x, float z)
    { return p + glm::vec3(frame * glm::vec4(x, 0.1f, z, 1.0f)); };
    return {corner(-e * s / 2, -0.1f * s), corner(e * s / 2, -0.1f * s), corner(-e * s / 2, f * s),
            corner(e * s / 2, f * s)};
}

void ImageRender::Update()
{
    if (!m_enabled || !m_services)
        return;
    GeometryRenderer* renderer = m_services->GetGeometryRenderer();
    if (!renderer)
        return;
    for (const Render& r : m_renders)
    {
        ImagePanel& panel = *r.panel;
        if (!panel.GetVisible() || !IsEnabled(r.source) || !m_services->ShouldUseVirtualDisplay())
            continue;
        const glm::vec2 size = panel.GetPixelSize();
        const float m = std::max(size.x, size.y);
        const float e = m > 0.0f ? 0.1f * size.x / m : 0.0f;
        const float f = m > 0.0f ? -0.1f * (1.0f - size.y / m) : 0.0f;
        const std::array<glm::vec3, 4> c = Corners(panel);
        if (const std::shared_ptr<InteractiveBox>& box = panel.GetInteractiveObject())
        {
            box->SetSize(glm::vec3(e, f + 0.02f, 0.1f));
            glm::mat4 rotation = panel.GetTransform();
            rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            box->SetTransform(c[0], rotation);
        }
        const glm::ivec4 white(255);
        renderer->AddVertex(c[0], 0.01f, white);
        renderer->AddVertex(c[1], 0.01f, white);
        renderer->AddVertex(c[2], 0.01f, white);
        renderer->SetBillboardTexture(panel.GetTexture(), glm::ivec2(0), glm::ivec2(0));
        renderer->EmitPlaneBillboards();
        if (panel.GetHighlighted())
        {
            const glm::ivec3 orange(k_highlightRed, k_highlightGreen, k_highlightBlue);
            const int edges[4][2] = {{0, 1}, {0, 2}, {2, 3}, {1, 3}};
            for (const auto& edge : edges)
            {
                renderer->AddVertex(c[size_t(edge[0])], 0.005f, orange);
                renderer->AddVertex(c[size_t(edge[1])], 0.005f, orange);
                renderer->EmitLines();
            }
        }
    }
}
