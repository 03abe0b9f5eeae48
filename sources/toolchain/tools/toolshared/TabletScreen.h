#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

class SceneNode;
namespace Qe
{
class Camera;
class FBO;
class Shader;
} // namespace Qe

// The small screen of a tool's controller: a 150 by 75 colour target filled with text at
// 72 DPI (a text point is a pixel) every update and shown on the controller model's node
// "display" with the "TabletScreenShader" program. Begin binds and clears the target, the
// text calls queue lines, End draws them and puts back the frame buffer, viewport and text
// settings it found. The display node is drawn only in the screen pass, with the target's
// texture, and hidden otherwise. GL thread.
class VE_API TabletScreen
{
public:
    static constexpr int kWidth = 150;
    static constexpr int kHeight = 75;

    TabletScreen();
    ~TabletScreen();
    TabletScreen(const TabletScreen&) = delete;
    TabletScreen& operator=(const TabletScreen&) = delete;

    // Makes the target and fetches the program; without a GL context nothing is made and
    // the other calls do nothing.
    void Init();
    bool IsReady() const { return m_target != nullptr; }
    void Begin();
    // Text in the text engine's markup at a point from the top left, placed by the text
    // engine's alignment flags (TextEngine::Alignment; 0 starts the text at the point), in
    // UTF-8 or, with localCodePage, in the process's multibyte encoding.
    void DrawText(const std::string& text, const glm::vec2& position, const std::string& style,
                  const glm::ivec4& color = glm::ivec4(255), int32_t alignment = 0,
                  bool localCodePage = false);
    void End();
    // The screen pass onto the node (null draws nothing).
    void DrawOnNode(SceneNode* display, const Qe::Camera* camera);

    Qe::FBO* GetTarget() const { return m_target.get(); }
    Qe::Shader* GetShader() const { return m_shader; }

private:
    std::unique_ptr<Qe::FBO> m_target;
    Qe::Shader* m_shader = nullptr;
    int m_savedFramebuffer = 0;
    int m_savedViewport[4] = {0, 0, 0, 0};
    glm::ivec2 m_savedDpi{72, 72};
    glm::ivec2 m_savedTextViewport{0, 0};
    bool m_begun = false;
};

// A scene that shows a tablet screen on its controller; tests and the narrator's copies
// reach the screen through it.
class VE_API TabletScreenHolder
{
public:
    virtual ~TabletScreenHolder() = default;
    virtual TabletScreen& GetTabletScreen() = 0;
};
