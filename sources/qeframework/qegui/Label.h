#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"

#include <string>

// Text in a GUI tree: drawn by the text engine at the element's laid-out corner (its left
// edge and bottom edge, in points from the top-left of the GUI space) with a font style,
// colour (0-255) and alignment flags (TextEngine::Alignment). No quad, no input; its
// children are not drawn. The text may carry the text engine's markup.
class VE_API Label : public GuiElement
{
public:
    Label() = default;
    ~Label() override = default;

    void Draw(const glm::mat4& viewProjection, bool recurse) override;
    GuiElement* Clone() override { return new Label(*this); }

    void SetText(const std::string& text, int32_t fontStyle, bool localCodePage);
    void SetText(const std::string& text, bool localCodePage);
    const std::string& GetText() const { return m_text; }
    int32_t GetFontStyle() const { return m_fontStyle; }
    void SetFontStyle(int32_t fontStyle) { m_fontStyle = fontStyle; }
    bool GetLocalCodePage() const { return m_localCodePage; }
    void SetLocalCodePage(bool localCodePage) { m_localCodePage = localCodePage; }
    void SetColor(const glm::ivec4& color) { m_color = color; }
    const glm::ivec4& GetColor() const { return m_color; }
    void SetAlignment(int32_t alignment) { m_alignment = alignment; }
    int32_t GetAlignment() const { return m_alignment; }
    // Where the text is anchored, in points from the top-left of the GUI space.
    glm::vec2 GetTextPosition() const;

private:
    std::string m_text;
    int32_t m_fontStyle = -1;
    bool m_localCodePage = true;
    glm::ivec4 m_color{255, 255, 255, 255};
    int32_t m_alignment = 0;
};
