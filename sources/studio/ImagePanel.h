#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

class InteractiveBox;

// One flat picture in the room: a textured rectangle at a position in its own frame,
// optionally grabbable through an interactive box. Shared between its creator and the
// image render, which draws it while its source is enabled.
class VE_API ImagePanel
{
public:
    ImagePanel() = default;
    // A panel of a source with its picture.
    ImagePanel(int source, Qe::TexturePtr texture, const glm::vec2& pixelSize);
    ~ImagePanel();
    ImagePanel(const ImagePanel&) = delete;
    ImagePanel& operator=(const ImagePanel&) = delete;

    void SetPosition(const glm::vec3& position) { m_position = position; }
    const glm::vec3& GetPosition() const { return m_position; }
    void SetTransform(const glm::mat4& frame) { m_frame = frame; }
    const glm::mat4& GetTransform() const { return m_frame; }
    void SetTexture(Qe::TexturePtr texture, const glm::vec2& pixelSize)
    {
        m_texture = std::move(texture);
        m_pixelSize = pixelSize;
    }
    const Qe::TexturePtr& GetTexture() const { return m_texture; }
    glm::vec2 GetPixelSize() const { return m_pixelSize; }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool GetHighlighted() const { return m_highlighted; }
    void SetLayout(int layout) { m_layout = layout; }
    int GetLayout() const { return m_layout; }
    void SetSource(int source) { m_source = source; }
    int GetSource() const { return m_source; }
    void SetSelectable(bool selectable) { m_selectable = selectable; }
    bool GetSelectable() const { return m_selectable; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& GetName() const { return m_name; }

    // Hides or shows the panel and enables its box with it.
    void SetVisible(bool visible);
    bool GetVisible() const { return m_visible; }
    // A new grab box (the previous one released), or none.
    void SetInteractive(bool interactive);
    const std::shared_ptr<InteractiveBox>& GetInteractiveObject() const { return m_box; }

    // -0.1 x scale x (h / max(w, h)) along the frame's third axis: the picture's height.
    glm::vec3 GetHeightVector() const;

    // What choosing the panel does (its creator decides). The panel's grab box, made before
    // or after, runs it when a hand takes hold of the box; the host may call Press.
    void SetPressAction(std::function<void()> action);
    void Press()
    {
        if (m_onPress)
            m_onPress();
    }

private:
    glm::vec3 m_position{0.0f};
    glm::mat4 m_frame{1.0f};
    glm::vec2 m_pixelSize{0.0f};
    Qe::TexturePtr m_texture;
    float m_scale = 1.0f;
    bool m_highlighted = false;
    std::shared_ptr<InteractiveBox> m_box;
    int m_layout = 0;
    int m_source = 0;
    // Nothing is being swiped until the arc says so.
    bool m_selectable = true;
    bool m_visible = true;
    std::string m_name;
    std::function<void()> m_onPress;
};
