#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/ScreenBufferSizes.h"
#include "virtualdisplay/MenuViewIntersection.h"

#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>

class InteractiveObject;
class ScreenQuad;
class VirtualDisplayServices;
namespace Qe
{
class Camera;
class FBO;
class IMaterialFactory;
class Shader;
class Texture;
} // namespace Qe

// What GUI code lays a view's document out on: the scale (always 1), the aspect
// (width / height of the view's target), its size in pixels and the factors from points
// to pixels (72 / dots per inch).
struct ViewSurface
{
    float scale = 1.0f;
    float aspect = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    float pointScaleX = 1.0f;
    float pointScaleY = 1.0f;
};

// The flat GUI panels that float in the room: the main panel in front of the user (view 0)
// with the navigation bar (1) and the viewer podium (6) below it, a toolbar (2 right,
// 3 left) and a tool menu (4 right, 5 left) on either side, the prompt (7), the tool list
// (8), the wrist menu on the primary controller (9) and a radial menu with its section
// markers on each controller (10 and 12 secondary, 11 and 13 primary).
//
// Each view has its own render target, into which the owner of the view's GUI document
// renders (GetSurface, Bind, GetProjectionMatrix, draw, DrawCursor, UnBind); Draw then puts
// every visible target into the scene as a textured quad, and the pointing operations turn
// controller rays into GUI cursor events for the documents. Panel frames are camera-like:
// +X to the user's right, +Y up, +Z toward the user, in metres; the world is Z-up. GUI
// coordinates of a view span x in [-aspect, aspect] and y in [-1, 1].
//
// Hand 0 is the primary controller, 1 the secondary. Everything runs on the thread that owns
// the GL context; the prompt's re-placement comes back through the process-wide pool's
// main-thread completions.
class VE_API VirtualDisplay
{
public:
    static constexpr int32_t kViewCount = 14;
    static constexpr int32_t kMainView = 0;
    static constexpr int32_t kNavigationBar = 1;
    static constexpr int32_t kRightToolbar = 2;
    static constexpr int32_t kLeftToolbar = 3;
    static constexpr int32_t kRightToolMenu = 4;
    static constexpr int32_t kLeftToolMenu = 5;
    static constexpr int32_t kViewerPodium = 6;
    static constexpr int32_t kPrompt = 7;
    static constexpr int32_t kToolList = 8;
    static constexpr int32_t kWristMenu = 9;
    static constexpr int32_t kSecondaryRadial = 10;
    static constexpr int32_t kPrimaryRadial = 11;
    static constexpr int32_t kSecondaryMarkers = 12;
    static constexpr int32_t kPrimaryMarkers = 13;

    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Builds the targets, programs, textures and the panel mesh (columns x rows vertices).
    // size is (R, H0): the radius from which the panel widths follow and the half-height of
    // view 0; angleScale the panel's half-angle. The material factory and the screen size
    // are not used. Needs a current GL context.
    void Init(VirtualDisplayServices* core, Qe::IMaterialFactory* materialFactory, int32_t columns,
              int32_t rows, const glm::vec2& size, float angleScale, const glm::ivec2& screenSize);
    // Places the panel in front of the user when asked and moves the side tool menus.
    void Update(float dt);
    // Recomputes the aspects and makes the targets of views 0 to 11 anew.
    void ResetSize();

    // Views.
    bool IsViewVisible(int32_t view) const;
    void SetViewVisible(int32_t view, bool visible);
    bool IsViewLocked(int32_t view) const;
    void SetViewLocked(int32_t view, bool locked);
    // Whether anything is up that is drawn while the menu is closed.
    bool HasHandleMenu() const;
    void Bind(int32_t view);
    void UnBind();
    ViewSurface GetSurface(int32_t view) const;
    glm::mat4 GetProjectionMatrix(int32_t view) const;
    // The view's target (owned by the display); null for views without one.
    Qe::FBO* GetFrameBuffer(int32_t view) const;
    glm::ivec2 GetDPI() const { return m_dpi; }
    glm::vec2 GetSize() const { return m_size; }

    // Placement.
    void ResetPosition(bool level = false, bool force = false);
    void SetIsLocationLocked(bool locked) { m_locationLocked = locked; }
    bool GetIsLocationLocked() const { return m_locationLocked; }
    void SetPromptHeight(float height, bool replace = true);
    float GetPromptHeight() const { return m_promptHeight; }
    void SetForcePromptFocus(bool force) { m_forcePromptFocus = force; }
    void ChangeWristMenuWidthHeight(float widthScale);
    void SetToolListPrimary(bool primary);
    bool GetIsToolListPrimary() const;
    // state 0 closes the menu, 1 opens it; slot is the toolbar slot it grows from.
    void TransitionLeftToolMenu(int32_t state, int32_t slot);
    void TransitionRightToolMenu(int32_t state, int32_t slot);
    glm::mat4 GetViewerPodiumTransform() const;
    void SetScreenSize(const Qe::ScreenBufferSizes& sizes) { m_screenSizes = sizes; }

    // Controllers and radial menus.
    void SetControllers(Qe::VR::IControllerPtr primary, Qe::VR::IControllerPtr secondary);
    const Qe::VR::IControllerPtr& GetPrimaryController() const { return m_primary; }
    const Qe::VR::IControllerPtr& GetSecondaryController() const { return m_secondary; }
    void SetRadialTransform(const glm::mat4& transform, bool primary);
    glm::mat4 GetRadialTransform(bool primary) const;
    void SetSelectedRadial(int32_t section, bool primary);
    int32_t GetSelectedRadial(bool primary) const { return m_radial[primary ? 1 : 0].selected; }
    // Bit i enables section i (Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight).
    void SetActiveRadialSections(bool primary, int32_t mask);
    int32_t GetActiveRadialSections(bool primary) const
    {
        return m_radial[primary ? 1 : 0].activeSections;
    }
    void StartScaleTimer(bool primary);
    void TrigerFadeOut();

    // The grab handle that moves the whole panel.
    void SetHandleObject(std::shared_ptr<InteractiveObject> handle);
    const std::shared_ptr<InteractiveObject>& GetHandleObject() const { return m_handle; }
    void SetHandleObjectTransform(const glm::mat4& transform);
    void SetIsHandleObjectDragged(bool dragged);
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_enabled; }

    // Drawing: every visible view as a quad of the scene; menuOpen enables views 0 and 1
    // and both tool-menu groups; noStencil leaves the stencil state alone.
    void Draw(Qe::Camera* camera, bool menuOpen, bool noStencil = false);
    // The cursors of both hands into the bound target of the view.
    void DrawCursor(int32_t view);

    // Pointing. The controller form casts the controller's pointer ray; the five-argument
    // form tests the views in their order of precedence; the three-argument form views 1,
    // 0 and 9 only. Rays that are not finite or have no length miss.
    MenuViewIntersection GetIntersection(const Qe::VR::IControllerPtr& controller,
                                         bool includeMain = true);
    MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction,
                                         int32_t hand, bool includeMain,
                                         bool includeHeaders = false);
    MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction,
                                         int32_t hand);
    void CursorMove(const MenuViewIntersection& hit);
    void CursorDown(const MenuViewIntersection& hit);
    void CursorUp(const MenuViewIntersection& hit);
    void CursorScroll(const MenuViewIntersection& hit, int32_t amount);
    void ReleaseCursor(int32_t hand);
    void HideCursor(int32_t hand);
    // The view the hand last hit, -1 for none.
    int32_t GetPrevIntersection(int32_t hand) const;
    // The event mask under which the documents of the view receive its cursor events.
    static uint64_t GetMask(int32_t view);

    // What the panels are drawn and hit-tested with, for the owners of documents and
    // for checks: the model matrix and half-extents of a view's quad (views 0 to 9), the
    // panel frame, the aspect of a view's target, a hand's cursor on a view and the side
    // tool menus' progress (1 fully open).
    glm::mat4 GetViewModelMatrix(int32_t view) const;
    glm::vec2 GetViewHalfExtents(int32_t view) const;
    const glm::mat4& GetPanelFrame() const { return m_panelFrame; }
    float GetAspect(int32_t view) const;
    glm::vec2 GetCursorPosition(int32_t view, int32_t hand) const;
    bool IsCursorHidden(int32_t view, int32_t hand) const;
    float GetToolMenuProgress(bool right) const { return m_toolMenus[right ? 1 : 0].progress; }
    bool IsPromptResizing() const { return m_promptResizing; }

    // The millisecond clock of the fade and the radial scale-in (the engine's clock unless
    // replaced).
    std::function<int64_t()> m_clock;

private:
    struct ToolMenuMotion
    {
        int32_t state = 1;
        float progress = 1.0f;
        int32_t slot = 0;
    };
    struct RadialState
    {
        glm::mat4 transform{1.0f};
        int32_t selected = 0;
        int32_t activeSections = 0;
        int64_t timerStart = 0;
        int64_t timerElapsed = 0;
    };

    static bool IsValidView(int32_t view) { return view >= 0 && view < kViewCount; }
    static size_t Slot(int32_t view, int32_t hand) { return size_t(2 * view + (hand ? 1 : 0)); }
    int64_t Now() const;
    void RecreateTarget(int32_t view, int32_t width, int32_t height, bool sRGBWithDepth);
    void PlaceInFront();
    void StepToolMenu(int32_t view, float dt);
    void TransitionToolMenu(bool right, int32_t state, int32_t slot);
    // The local placement of a view's quad in the panel frame (views 0 to 6 and 8).
    glm::mat4 LocalPlacement(int32_t view) const;
    float HalfWidth(float widthFactor) const;
    // Tests one view for a hand and records its cursor; the record's distance is the ray
    // parameter, or the lowest float when the rectangle is missed.
    MenuViewIntersection TestView(int32_t view, const glm::dvec3& origin,
                                  const glm::dvec3& direction, int32_t hand);
    MenuViewIntersection IntersectThree(const glm::dvec3& origin, const glm::dvec3& direction,
                                        int32_t hand);
    void SendButton(int32_t view, bool pressed, int32_t hand);
    void SendMove(int32_t view, float x, float y, int32_t hand);
    void DrawQuad(int32_t view, const glm::mat4& viewProjection, const glm::mat4& model,
                  const glm::vec2& size, float angle);
    void DrawRadial(bool primary, const glm::mat4& viewProjection, glm::mat4& rotation);
    void DrawMarkers(bool primary, glm::mat4& rotation);

    VirtualDisplayServices* m_core = nullptr;
    glm::vec2 m_size{1.175f, 0.4f};
    float m_angleScale = 0.5f;
    glm::vec2 m_wristSize{0.08f, 0.02f};
    float m_wristAngle = 0.667f;
    float m_promptHeight = 0.175f;

    std::array<bool, kViewCount> m_hidden{};
    std::array<bool, kViewCount> m_locked{};
    std::array<float, kViewCount> m_aspect{};
    std::array<std::unique_ptr<Qe::FBO>, kViewCount> m_targets;

    std::array<glm::vec2, 2 * kViewCount> m_cursor{};
    std::array<bool, 2 * kViewCount> m_cursorHidden{};
    std::array<bool, 2 * kViewCount> m_pressed{};
    std::array<bool, 2 * kViewCount> m_inside{};

    glm::mat4 m_panelFrame{1.0f};
    glm::mat4 m_promptBase{1.0f};
    glm::mat4 m_wristBase{1.0f};
    std::array<glm::mat4, 7> m_placement{}; // views 0 to 6
    glm::mat4 m_rightToolList{1.0f};
    glm::mat4 m_leftToolList{1.0f};
    glm::mat4 m_toolList{1.0f};
    glm::mat4 m_wristOffset{1.0f};
    glm::mat4 m_radialOffset{1.0f};
    glm::mat4 m_promptOffset{1.0f};

    std::shared_ptr<InteractiveObject> m_handle;
    glm::mat4 m_handleOffset{1.0f};
    glm::mat4 m_handleOffsetInverse{1.0f};
    bool m_handleDragged = false;

    Qe::VR::IControllerPtr m_primary;
    Qe::VR::IControllerPtr m_secondary;
    RadialState m_radial[2];       // 0 secondary, 1 primary
    ToolMenuMotion m_toolMenus[2]; // 0 left (view 5), 1 right (view 4)

    int64_t m_fadeStart = 0;
    int64_t m_fadeElapsed = 0;
    bool m_needsReposition = false;
    bool m_levelDirection = false;
    bool m_locationLocked = false;
    bool m_promptResizing = false;
    bool m_forcePromptFocus = true;
    bool m_enabled = true;
    // Counts prompt re-placements, so that only the last one requested applies.
    uint32_t m_promptPlacements = 0;
    // Pool completions hold it weakly: one that runs after the display went does nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::array<int32_t, 2> m_activeView{{-1, -1}};

    Qe::Shader* m_panelProgram = nullptr;
    Qe::Shader* m_spriteProgram = nullptr;
    int32_t m_sizeLocation = -1;
    int32_t m_angleLocation = -1;
    int32_t m_curvedLocation = -1;
    std::unique_ptr<ScreenQuad> m_quad;
    std::shared_ptr<Qe::Texture> m_laserPointer;
    std::shared_ptr<Qe::Texture> m_radialTexture;
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    int32_t m_indexCount = 0;
    int32_t m_savedFramebuffer = 0;

    glm::ivec2 m_dpi{72, 72};
    Qe::ScreenBufferSizes m_screenSizes{};
};
