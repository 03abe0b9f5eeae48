#include "qeframework/qegui/Label.h"

#include "qeframework/qetextengine/TextEngine.h"

void Label::SetText(const std::string& text, int32_t fontStyle, bool localCodePage)
{
    m_text = text;
    m_fontStyle = fontStyle;
    m_localCodePage = localCodePage;
}

void Label::SetText(const std::string& text, bool localCodePage)
{
    m_text = text;
    m_localCodePage = localCodePage;
}

glm::vec2 Label::GetTextPosition() const
{
    return {m_screenOffset.x / m_unitsPerPixel.x * m_pointScale.x,
            m_screenOffset.y / m_unitsPerPixel.y * m_pointScale.y};
}

void Label::Draw(const glm::mat4&, bool)
{
    if (!m_visible)
        return;
    TextEngine::Instance().DrawText(m_text, m_color, m_fontStyle, GetTextPosition(), m_alignment,
                                    m_localCodePage);
}
