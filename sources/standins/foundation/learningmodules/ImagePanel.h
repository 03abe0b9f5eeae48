#pragma once
#include "qeframework/qetexture/Texture.h"

#include <functional>
#include <glm/glm.hpp>
#include <string>

// Stand-in: one picture panel of the image render. It keeps what it is given (kind,
// texture, size, name, flags, the press action) and draws nothing; a press is the host
// calling Press.
class ImagePanel
{
public:
    // kind 0: a slide, 1: a narration, 2: the render's own.
    ImagePanel(int kind, Qe::TexturePtr texture, const glm::vec2& size)
        : m_kind(kind), m_texture(std::move(texture)), m_size(size)
    {
    }
    int GetKind() const { return m_kind; }
    const Qe::TexturePtr& GetTexture() const { return m_texture; }
    glm::vec2 GetSize() const { return m_size; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    // Whether presses reach it, and whether it is shown active (always here).
    void SetIsEnabled(bool enabled) { m_enabled = enabled; }
    bool GetIsEnabled() const { return m_enabled; }
    bool GetIsActive() const { return true; }
    void SetPressAction(std::function<void()> action) { m_onPress = std::move(action); }
    void Press()
    {
        if (m_onPress)
            m_onPress();
    }

private:
    int m_kind;
    Qe::TexturePtr m_texture;
    glm::vec2 m_size;
    std::string m_name;
    bool m_enabled = false;
    std::function<void()> m_onPress;
};
