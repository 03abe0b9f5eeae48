#include "studio/ImagePanel.h"

#include "interactiveobject/InteractiveObject.h"

#include <algorithm>

ImagePanel::ImagePanel(int source, Qe::TexturePtr texture, const glm::vec2& pixelSize)
    : m_pixelSize(pixelSize), m_texture(std::move(texture)), m_source(source)
{
}

ImagePanel::~ImagePanel() = default;

void ImagePanel::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_box)
        m_box->SetEnabled(visible);
}

void ImagePanel::SetInteractive(bool interactive)
{
    m_box.reset();
    if (!interactive)
        return;
    m_box = std::make_shared<InteractiveBox>();
    m_box->SetSize(glm::vec3(0.0f));
    m_box->SetTransform(glm::vec3(0.0f), glm::mat4(1.0f));
    // A copy: the object scene may hold the box after the panel is gone.
    m_box->SetOnGrab(m_onPress);
}

void ImagePanel::SetPressAction(std::function<void()> action)
{
    m_onPress = std::move(action);
    if (m_box)
        m_box->SetOnGrab(m_onPress);
}

glm::vec3 ImagePanel::GetHeightVector() const
{
    const float m = std::max(m_pixelSize.x, m_pixelSize.y);
    const float ratio = m > 0.0f ? m_pixelSize.y / m : 0.0f;
    return -0.1f * m_scale * ratio * glm::vec3(m_frame[2]);
}
