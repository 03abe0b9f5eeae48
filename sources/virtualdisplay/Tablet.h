#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qevr/IController.h"
#include "virtualdisplay/MenuViewIntersection.h"

#include <array>
#include <climits>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class GuiElement;
class InteractiveBox;
class Raster;
class RenderQueue;
class SceneNode;
class ScreenQuad;
class TabletServices;
class TabletTestAccess;
struct WhiteboardStroke;
namespace Qe
{
class FBO;
class Shader;
class Texture;
} // namespace Qe

// The hand-held panel of project statistics in VR: the document "TabletMenu.xml" with the
// tabs "Histogram" (the volume histogram, each channel's average intensity, the
// porosity), "Colocalization" (the overlap of two chosen channels) and "Whiteboard" (a
// drawing surface shared through the session), rendered into a 780 x 520 target that the
// screen ("Screen") of the model "models/Tablet/Tablet.bdae" shows. A grab box moves it;
// the controllers' pointer rays reach it through GetIntersection and the cursor calls,
// which become GUI input under the mask 64 and whiteboard strokes.
//
// The board is an RGBA8 texture of the element "Whiteboard" (1024 x 512 made here when the
// document gives it none), drawn into by the compute program "Whiteboard.cs" one segment
// at a time over the segment's box. Connected to a session, the strokes travel through the
// world state and only those not drawn yet are drawn; while the tablet is open on the
// board, the room TV mirrors it. Main (GL) thread only.
class VE_API Tablet
#ifndef SWIG
    : public EventReceiver<Qe::BasicEvents::GUIAction>
#endif
{
public:
    static constexpr int32_t kView = 15;
    static constexpr uint64_t kInputMask = 64;
    // The board made when the document gives its element no texture.
    static constexpr int32_t kBoardWidth = 1024;
    static constexpr int32_t kBoardHeight = 512;
    // The pen radius of local strokes, and the largest a peer's stroke may have.
    static constexpr float kPenRadius = 1.0f;
    static constexpr float kMaxStrokeRadius = 64.0f;
    // What a cleared board holds (white).
    static constexpr uint8_t kClearValue = 255;

    explicit Tablet(TabletServices* core);
    ~Tablet() override;
    Tablet(const Tablet&) = delete;
    Tablet& operator=(const Tablet&) = delete;

    // Loads the model and the document, makes the target, the grab box, the dot sprite and
    // the board. Needs a current GL context.
    void Init(const glm::ivec2& renderSize, const glm::ivec2& dpi);
    // Every frame, open or not: tab colours, layout, the box's enabled flag, the board.
    void Update(float dt);
    // Renders the document and the laser dots into the target (only while open).
    void PreDrawGUI();
    // Draws the model for the application's camera (only while open).
    void NonGUIDraw();

    void SetOpen(bool open) { m_open = open; }
    bool IsOpen() const { return m_open; }
    // 0 histogram, 1 colocalization, 2 whiteboard.
    int32_t GetCurrentTab() const { return m_tabIndex; }
    const std::string& GetCurrentTabName() const { return m_currentTab; }
    // Places the grab box (and with it the model).
    void SetTransform(const glm::mat4& transform);
    glm::mat4 GetTransform() const;

    // Where the controller's pointer ray (from its tip along its tilted axis, as the
    // panels cast it) meets the screen; id 0 for the primary (right) controller. A miss
    // has distance 0.
    MenuViewIntersection GetIntersection(const Qe::VR::IControllerPtr& controller) const;
    MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction,
                                         int32_t hand) const;
    void CursorDown(const MenuViewIntersection& hit);
    void CursorMove(const MenuViewIntersection& hit);
    void CursorUp(const MenuViewIntersection& hit);

#ifndef SWIG
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
#endif
    void SetTab(const std::string& name);
    void ResetTabs();

    // What the project's statistics passes found; colours one RGBA column per channel.
    void SetHistogram(const std::vector<glm::vec4>& values, const glm::mat4& colors);
    // The bars the histogram tab shows, a column per channel (empty before the first).
    std::vector<glm::vec4> GetHistogram() const;
    void SetAverageIntensities(const glm::vec4& averages, const glm::mat4& colors);
    void SetPorosity(float porosity);
    void SetColocResults(const glm::vec2& results);

    // Empties the board.
    void ClearWhiteboard();
    // The board's size in pixels (0 before Init).
    glm::ivec2 GetBoardSize() const
    {
        return m_boardSize;
    }
    // The board as the last frame on the whiteboard tab read it back (rows bottom-up).
    const Raster& GetWhiteboardImage() const;

    // The board pixel a pointer position on the screen falls on (x may lie outside, y is
    // negative above the board area).
    static glm::ivec2 StrokePoint(const glm::vec2& normalizedPosition, const glm::ivec2& board,
                                  int32_t targetHeight);
    // Makes a stroke from a peer safe to draw on a board of this size: false (drop it) when
    // a value is not finite, the radius is negative, or the segment does not come near the
    // board; otherwise ends far outside are moved onto the board's edge along the segment,
    // the radius is kept at most kMaxStrokeRadius and the colour within 0 to 255.
    static bool ClipStroke(WhiteboardStroke& stroke, const glm::ivec2& board);

private:
    friend class TabletTestAccess;

    void DrawStroke(const WhiteboardStroke& stroke);
    void StrokePass(const WhiteboardStroke& stroke, bool clear, bool wholeBoard);
    void WhiteboardStep();
    void MakeBoardTexture();
    void SendButton(bool pressed, int32_t hand);
    void DrawLaserDots();
    glm::vec2 TargetSize() const;

    TabletServices* m_core = nullptr;
    Qe::EventManager* m_eventManager = nullptr;
    std::unique_ptr<Qe::FBO> m_framebuffer;
    int32_t m_savedFramebuffer = 0;
    std::unique_ptr<SceneNode> m_model;
    SceneNode* m_screen = nullptr;
    std::unique_ptr<RenderQueue> m_renderQueue;
    std::unique_ptr<GuiElement> m_document;
    std::array<glm::vec2, 2> m_laserDots{{glm::vec2(-1.0f), glm::vec2(-1.0f)}};
    Qe::Shader* m_spriteProgram = nullptr;
    std::unique_ptr<ScreenQuad> m_dotQuad;
    std::shared_ptr<Qe::Texture> m_laserTexture;
    std::shared_ptr<InteractiveBox> m_box;
    std::string m_currentTab;
    glm::ivec2 m_dpi{72, 72};
    int32_t m_tabIndex = -1;
    bool m_open = false;
    int32_t m_drawingHand = -1;
    glm::ivec2 m_lastPoint{INT_MAX, INT_MAX};
    std::unique_ptr<Raster> m_whiteboardImage;
    Qe::Shader* m_whiteboardProgram = nullptr;
    std::shared_ptr<Qe::Texture> m_boardTexture;
    glm::ivec2 m_boardSize{0, 0};
    // The shared strokes drawn last, so that a list the world state still holds is not
    // drawn again.
    std::vector<WhiteboardStroke> m_drawnShared;
    // For measurements: every pass over the whole board instead of the segment's box.
    bool m_wholeBoardPasses = false;
};
