#include "studio/ImageArc.h"

#include "interactiveobject/InteractiveObject.h"
#include "studio/ImageRender.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

ImageArc::ImageArc(ImageRender* render, std::function<bool()> previewFlips)
    : m_render(render), m_previewFlips(std::move(previewFlips))
{
}

void ImageArc::ResetAngles()
{
    m_angles = {130.0f, 110.0f, 90.0f, 70.0f, 50.0f};
}

int ImageArc::GetFirstShown(int source) const
{
    const auto it = m_firstShown.find(source);
    return it == m_firstShown.end() ? 0 : it->second;
}

void ImageArc::BeginSwipe(const glm::vec3& position)
{
    m_previousHand = position;
    m_accumulatedSwipe = 0.0f;
    // A new grab may choose again.
    if (m_render)
        for (const ImageRender::Render& r : m_render->GetActiveRenders(false))
            r.panel->SetSelectable(true);
}

void ImageArc::Update()
{
    if (!m_render)
        return;
    const std::vector<ImageRender::Render> renders = m_render->GetActiveRenders(false);
    const int c = int(renders.size());
    if (!m_visible || c == 0 || m_panelCount <= 0)
    {
        m_render->SetSourceEnabled(3, false);
        ResetAngles();
        return;
    }
    const int key = m_render->GetCurrentSource();
    int& stored = m_firstShown[key];
    if (c < m_panelCount)
        m_panelCount = c;
    const int v = m_panelCount;
    // The slots grow or shrink with the count; the angles keep one per slot.
    while (int(m_angles.size()) < v)
        m_angles.push_back(m_angles.empty() ? 130.0f : m_angles.back() - 20.0f);
    int g = std::clamp(stored, 0, c - v);
    auto panel = [&](int i) -> ImagePanel& { return *renders[size_t(i)].panel; };

    // Only g ... g + v - 1 are placed on the arc: every other panel is hidden.
    for (int i = 0; i < c; ++i)
        if (i < g || i > g + v - 1)
            panel(i).SetVisible(false);

    const float a = m_angles[0];
    if (a > 150.0f && g != c - v)
    {
        panel(g).SetVisible(false);
        ++g;
        panel(g + v - 1).SetVisible(true);
        m_angles.erase(m_angles.begin());
        m_angles.push_back(50.0f);
    }
    else if (a < 130.0f && g > 0)
    {
        --g;
        panel(g + v).SetVisible(false);
        panel(g).SetVisible(true);
        m_angles.pop_back();
        m_angles.insert(m_angles.begin(), 150.0f);
    }
    else if (a > 150.0f)
        m_angles[0] = 150.0f;
    else if (m_angles[size_t(v - 1)] < 30.0f)
        for (int n = 0; n < v; ++n)
            m_angles[size_t(n)] = 110.0f + 20.0f * float(v - 5) - 20.0f * float(n);

    const bool flips = m_previewFlips ? m_previewFlips() : true;
    const glm::vec3 X(m_orientation[0]), Y(m_orientation[1]), Z(m_orientation[2]),
        T(m_orientation[3]);
    const glm::vec3 C = m_centre + T + (flips ? 0.1f : 0.3f) * Z - 0.6f * Y;
    glm::mat4 oriented = m_orientation;
    if (flips)
        oriented[2] = -oriented[2];

    for (int i = g; i < std::min(c, g + v); ++i)
    {
        const int s = i - g;
        ImagePanel& p = panel(i);
        const std::shared_ptr<InteractiveBox>& box = p.GetInteractiveObject();
        const bool held = box && box->GetGrabbed();
        if (held)
        {
            const glm::vec3 H = m_grabHand == 1 ? m_firstHand : m_secondHand;
            const glm::vec2 from = glm::vec2(m_previousHand) - glm::vec2(C);
            const glm::vec2 to = glm::vec2(H) - glm::vec2(C);
            float delta = 0.0f;
            if (glm::length(from) > 0.0f && glm::length(to) > 0.0f)
            {
                const glm::vec2 pn = glm::normalize(from), hn = glm::normalize(to);
                delta = glm::degrees(std::asin(std::clamp(pn.x * hn.y - pn.y * hn.x, -1.0f, 1.0f)));
            }
            for (int t = 0; t < v; ++t)
            {
                m_angles[size_t(t)] += delta;
                m_accumulatedSwipe += delta;
                // Once the swipe reached 5 degrees the grab scrolls; it chooses nothing
                // until the next grab.
                if (std::fabs(m_accumulatedSwipe) >= 5.0f)
                    p.SetSelectable(false);
                if (m_angles[0] > 150.0f || m_angles[size_t(v - 1)] < 30.0f)
                    break;
            }
            m_previousHand = H;
        }
        const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(m_angles[size_t(s)]), Z);
        const glm::vec3 position = C + m_radius * glm::vec3(turn * glm::vec4(X, 0.0f));
        p.SetPosition(position);
        const glm::mat4 frame =
            oriented * glm::rotate(glm::mat4(1.0f), glm::radians(m_angles[size_t(s)] - 90.0f),
                                   glm::vec3(0.0f, 0.0f, 1.0f));
        p.SetTransform(frame);
        if (held)
        {
            glm::mat4 rotation = frame;
            rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            box->SetTransform(position, rotation);
        }
    }
    stored = g;
}
