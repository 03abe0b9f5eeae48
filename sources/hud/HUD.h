#pragma once
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

class HudServices;
class GuiElement;
class HudScaleBar;
namespace Qe
{
class Camera;
}

// The heads-up display floating in front of the viewer, on the monitor and in the
// headset: a small document of status panels (microphone muted, grab-to-move hint,
// recording timer, voice-command meter with the microphone's name, a text panel and a
// progress bar) rendered into its own framebuffer, timed notification pictures with a
// warning icon, a full-view fade, and the scale bar of captured images. One of Core's
// components; the application drives it each frame (Update, then RenderGui before the
// GUI pass, Draw in the scene pass). Messages expire by time alone. Main thread only.
class HUD
{
public:
    explicit HUD(HudServices* core);
    ~HUD();
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;

    // The document's size in pixels and the dots per inch of its text: makes the
    // framebuffer, loads "HUDTemplate.xml" and hides every panel.
    void Init(const glm::ivec2& size, const glm::ivec2& dpi);

    // The text in the text panel for durationMs, centred and moved by the relative
    // position times the document's size (right, up). The scale has no effect.
    void ShowText(const std::string& text, int durationMs, float scale = 0.0005f,
                  const glm::vec2& relativePosition = glm::vec2(0.0f));
    bool IsShowingText() const;
    // The text as a picture with a warning icon, in place of the panels, for durationMs.
    void ShowNotification(const std::string& text, int durationMs);
    // The text as a picture on a dark background; shown while a notification's time runs.
    void ShowPrompt(const std::string& text);
    void ShowProgressBar();
    void HideProgressBar();
    // A fraction from 0 to 1, while the bar is shown.
    void SetProgress(float fraction);

    // The voice meter and the smoothed viewing orientation, then the document's layout.
    void Update(float dt);
    // Renders the document into the framebuffer when something on it can have changed.
    void RenderGui();
    // The panels (or the notification) as billboards in front of the viewer.
    void Draw();
    // A black quad of that opacity (0 to 1) over the view.
    void DrawFade(float opacity);
    // The opacity of the black quad every frame draws over the view from now on (a
    // presentation's narration fades through black); 0 draws none.
    void SetFadeLevel(float opacity) { m_fadeLevel = opacity; }
    float GetFadeLevel() const { return m_fadeLevel; }

    // The names the frame code calls these steps by; the fade goes over the panels.
    void PreRender() { RenderGui(); }
    void AddIndicatorBillboards()
    {
        Draw();
        if (m_fadeLevel > 0.0f)
            DrawFade(m_fadeLevel);
    }
    void PrepareOffScreenRender() { UpdateScaleBar(); }

    // The scale bar's length from the bound project's unit and distance (before an
    // off-screen render), and its drawing at the bottom-left of the camera's view.
    void UpdateScaleBar();
    void DrawScaleBar(const Qe::Camera* camera);

    HudScaleBar* GetScaleBar() const { return m_scaleBar.get(); }
    GuiElement* GetDocument() const { return m_document.get(); }
    const Qe::FBO& GetFramebuffer() const { return m_framebuffer; }

private:
    friend class HUDTest;

    struct Flags
    {
        bool micOff = false;
        bool grabHint = false;
        bool recording = false;
        bool voice = false;
        bool textShown = false;
        bool notificationShown = false;
    };
    Flags CurrentFlags() const;
    bool InHeadset() const;
    int32_t Now() const;
    GuiElement* Find(const char* name) const;
    void SetVisible(const char* name, bool visible) const;
    bool IsVisible(const char* name) const;
    // Sets the first layout rule of the kind, adding it when the element has none.
    void SetLayout(GuiElement* element, int32_t kind, int32_t unit, float value) const;
    // Layout points of the document's text scale.
    float PixelsToPoints(float pixels) const;
    Qe::TexturePtr RenderPicture(const std::string& text, const glm::vec4& background);

    Qe::FBO m_framebuffer;
    std::unique_ptr<GuiElement> m_document;
    glm::mat4 m_orientation{1.0f};
    Qe::TexturePtr m_fadeTexture;
    float m_fadeLevel = 0.0f;
    Qe::TexturePtr m_warningIcon;
    Qe::TexturePtr m_notificationPicture;
    glm::ivec2 m_pictureSize{0, 0};
    HudServices* m_core;
    std::unique_ptr<HudScaleBar> m_scaleBar;
    int32_t m_savedFramebuffer = 0;
    glm::ivec2 m_dpi{72, 72};
    int32_t m_notificationStart = 0;
    int32_t m_textStart = 0;
    int32_t m_notificationDuration = 0;
    int32_t m_textDuration = 0;
    bool m_progressVisible = false;
    bool m_promptShown = false;
    float m_pixelSize = 0.0005f;
    glm::vec3 m_notificationOffset{0.0f};
    bool m_textDirty = false;
    float m_meterLevel = 0.0f;
    // Processor-clock milliseconds; tests move it.
    std::function<int64_t()> m_clock;
};
