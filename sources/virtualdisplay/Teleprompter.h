#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class GuiElement;
class TeleprompterServices;
namespace Qe
{
class FBO;
class Texture;
} // namespace Qe

// A presenter's script on a panel that stands in the room and turns towards the head: the
// script of the library, word-wrapped into the scrolling list of "Teleprompter.xml",
// rendered off screen (600 x 400, or 600 x the text's height in single-script mode) and
// drawn as a textured plane, 0.0025 units a pixel. It can scroll by itself. Main (window)
// thread with the GL context; Init once, then RenderToTexture and Update every frame.
class VE_API Teleprompter
{
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;
    static constexpr float kUnitsPerPixel = 0.0025f;
    // Half the panel: 300 pixels wide in either mode, 200 pixels high at 400 pixels.
    static constexpr float kHalfWidth = 0.75f;
    static constexpr float kHalfHeight = 0.5f;
    // Texts longer than this are cut (at a character), so a script cannot exhaust memory or
    // the text engine.
    static constexpr size_t kMaxScriptBytes = 256 * 1024;
    // The tallest target of single-script mode, within what every GL driver allocates.
    static constexpr int kMaxTargetHeight = 16384;
    static constexpr const char* kPlaceholder =
        "To add a new script to the teleprompter, return to the 2D menu and click <b>File > "
        "Edit Scripts</b>.";

    explicit Teleprompter(TeleprompterServices* services);
    ~Teleprompter();
    Teleprompter(const Teleprompter&) = delete;
    Teleprompter& operator=(const Teleprompter&) = delete;

    // Loads the document, makes the target, reads "teleprompterPosition", "scrollSpeed" and
    // "SingleScript" and shows the first script (or the placeholder).
    void Init();
    void Update(float dt);
    void RenderToTexture();
    void SetText(const std::string& name);
    void ReloadScript();
    std::vector<std::string> GetScriptNames() const;
    const std::string& GetScriptName() const { return m_scriptName; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool GetSingleScript() const { return m_singleScript; }
    void SetSingleScript(bool single)
    {
        m_singleScript = single;
        m_layoutDirty = true;
    }
    const glm::vec3& GetPosition() const { return m_position; }
    void SetPosition(const glm::vec3& position) { m_position = position; }
    void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
    void ToggleAutoScroll() { m_autoScroll = !m_autoScroll; }
    bool GetAutoScroll() const { return m_autoScroll; }
    void ResetScroll() { m_scrollOffset = 0.0f; }
    bool IsAtScrollLimit() const { return m_scrollOffset == m_scrollLimit; }

    float GetScrollOffset() const { return m_scrollOffset; }
    float GetScrollLimit() const { return m_scrollLimit; }
    float GetSingleScriptHeight() const { return m_singleScriptHeight; }
    // The text shown (wrapped), and the target's size.
    std::string GetShownText() const;
    glm::ivec2 GetTargetSize() const;
    const std::shared_ptr<Qe::Texture>& GetTexture() const { return m_texture; }
    GuiElement* GetDocument() const { return m_gui; }
    // The font style name of a "teleprompterFontSize" value (values outside the table take
    // the nearest entry).
    static const char* FontStyleName(int32_t size);
    // The panel's bottom-left, bottom-right and top-left corners at p facing the head, the
    // world's up kept up; singleHeight > 0 stretches it to that many pixels. False when the
    // head is at the panel or not a place.
    static bool PanelCorners(const glm::vec3& p, const glm::vec3& head, float singleHeight,
                             glm::vec3 corners[3]);
    // The single-script panel's height in pixels for a wrapped text's height and descent.
    static float SingleScriptHeight(float textHeight, float descent);
    // UTF-8 as the panel shows it: cut to kMaxScriptBytes, invalid bytes replaced, line ends
    // made line breaks.
    static std::string CleanText(const std::string& text);

private:
    void LayoutText(const std::string& text);

    TeleprompterServices* m_services;
    std::unique_ptr<Qe::FBO> m_renderTarget;
    int m_savedFramebuffer = 0;
    GuiElement* m_gui = nullptr;
    std::string m_scriptName;
    std::shared_ptr<Qe::Texture> m_texture;
    glm::vec3 m_position{0.0f};
    float m_scrollSpeed = 0.2f;
    float m_scrollOffset = 0.0f;
    float m_scrollLimit = 0.0f;
    bool m_autoScroll = false;
    bool m_visible = false;
    bool m_layoutDirty = false;
    bool m_singleScript = false;
    float m_singleScriptHeight = 0.0f;
};
