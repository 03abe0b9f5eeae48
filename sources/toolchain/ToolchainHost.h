#pragma once
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qevr/IController.h"
#include "toolchain/ToolModuleServices.h"
#include "toolchain/ToolchainGuidanceHost.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

class GeometryRenderer;
class ObjectScene;
class UserGeometrySync;
namespace Qe
{
class IMaterialFactory;
class VRWorldTransform;
namespace VR
{
class IVR;
}
} // namespace Qe

// Where a controller's ray meets the tablet or the virtual display: the distance along the
// ray (0 or less for a miss), the hit's panel coordinates, the view hit and the cursor id of
// the controller.
struct PanelHit
{
    float distance = 0.0f;
    glm::vec2 position{0.0f};
    int32_t view = -1;
    int32_t cursor = 0;

    bool IsHit() const { return distance > 0.0f; }
};

// What the tool chain and its components need of the application: implemented where Core,
// the menus, the panels and the session are known (the application), so that the tools
// reach none of them directly. Every member is called on the thread that owns the window.
class ToolchainHost : public ToolchainGuidanceHost
{
public:
    ~ToolchainHost() override = default;

    // Room and world.
    virtual Qe::VRWorldTransform& GetVRWorldTransform() = 0;
    // The world point in the current project's own coordinates; false without a project.
    virtual bool WorldToCurrentProject(const glm::vec3& world, glm::vec3& project) const = 0;
    virtual Qe::IMaterialFactory* GetMaterialFactory() const = 0;
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;
    virtual UserGeometrySync* GetUserGeometrySync() const = 0;

    // The VR selector: its back end (null without one) and whether the headset's virtual
    // display is in use (the tools are shown only then).
    virtual Qe::VR::IVR* GetVR() const = 0;
    virtual bool ShouldUseVirtualDisplay() const = 0;

    // Menus. SetTool selects a tool by name for hand 1 (primary) or 0 and shows it in that
    // hand's wrist menu.
    virtual void SetTool(int hand, const std::string& name) = 0;
    virtual bool IsMenuOpen() const = 0;
    virtual void OnMenuButton() = 0;

    // The tablet and the virtual display.
    virtual bool IsTabletOpen() const = 0;
    virtual PanelHit GetTabletIntersection(const Qe::VR::IControllerPtr& controller) = 0;
    virtual void TabletCursorMove(const PanelHit& hit) = 0;
    virtual void TabletCursorDown(const PanelHit& hit) = 0;
    virtual void TabletCursorUp(const PanelHit& hit) = 0;
    virtual PanelHit GetDisplayIntersection(const Qe::VR::IControllerPtr& controller,
                                            bool menuOpen) = 0;
    virtual void DisplayCursorMove(const PanelHit& hit) = 0;
    virtual void DisplayCursorDown(const PanelHit& hit) = 0;
    virtual void DisplayCursorUp(const PanelHit& hit) = 0;
    virtual void HideCursor(int32_t cursor) = 0;
    virtual void ReleaseCursor(int32_t cursor) = 0;
    // The view the cursor was on, -1 for none.
    virtual int32_t GetPrevIntersection(int32_t cursor) const = 0;
    virtual bool IsViewVisible(int32_t view) const = 0;
    virtual void SetDisplayControllers(const Qe::VR::IControllerPtr& primary,
                                       const Qe::VR::IControllerPtr& secondary) = 0;
    // A scroll event for the receivers of the view.
    virtual void SendScrollEvent(float offset, int32_t touchpadState, int32_t cursor,
                                 int32_t view) = 0;
    // The GUI colour variable (components 0 to 1).
    virtual glm::vec4 GetColorVariable(const std::string& name) const = 0;
    virtual Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                           const glm::vec4& backgroundColor, int32_t fontStyle,
                                           const glm::ivec2& size) = 0;

    // The wrist menu: its grab-to-move switch, whether it is active, and where the
    // wristwatch and the menu sit.
    virtual bool IsGrabToMoveEnabled() const = 0;
    virtual void SetWristMenuActive(bool active) = 0;
    virtual void SetWristTransform(const glm::mat4& transform) = 0;

    // Key frames and narration.
    virtual bool IsCapturingKeyFrames() const = 0;
    virtual bool IsCapturingPreview() const = 0;
    virtual void StopIntroSequence() = 0;
    // 2 playing, 3 paused.
    virtual int32_t GetNarrationState() const = 0;

    // The session: the client's state (2 connected, 4 paused), whether it shares, the own
    // slot (-1 outside one) and the occupied slots.
    virtual int32_t GetClientState() const = 0;
    virtual bool IsActiveState() const = 0;
    virtual int32_t GetUserId() const = 0;
    virtual uint32_t GetClientSlots() const = 0;
    virtual void UpdateToolNames(const std::string& secondary, const std::string& primary) = 0;
    virtual void UpdateHardwareType(int32_t type) = 0;
    virtual void UpdateCutplaneAngleOffset(float offset) = 0;
    virtual void UpdateHandleTransforms(const glm::mat4& secondary, const glm::mat4& primary) = 0;

    // The shared world state of participant slot 0 to 31; hand 1 primary, 0 secondary.
    virtual bool IsMirrorModeEnabled() const = 0;
    virtual glm::mat4 GetHandleTransform(int32_t slot, int32_t hand) const = 0;
    virtual glm::mat4 GetHeadTransform(int32_t slot) const = 0;
    // "" when the list has no entry for the slot.
    virtual std::string GetToolName(int32_t slot, int32_t hand) const = 0;
    virtual int32_t GetHardwareType(int32_t slot) const = 0;
    virtual float GetCutplaneAngleOffset(int32_t slot) const = 0;
    // A participant's hand pose moved to its seat of the mirror layout.
    virtual glm::mat4 MirrorSeatTransform(const glm::mat4& pose, int32_t slot,
                                          int32_t ownSlot) const = 0;

    // The learning modules and their recorder: whether they used a press or release.
    virtual bool LearningModuleButton(bool press, const Qe::VR::IControllerPtr& controller,
                                      const Qe::VR::IControllerPtr& other, int32_t button) = 0;
    virtual bool LearningRecorderButton(bool press, const Qe::VR::IControllerPtr& controller,
                                        const Qe::VR::IControllerPtr& other, int32_t button) = 0;
    // The podium and the image arc follow the hands.
    virtual void SetHandPose(bool primary, const glm::vec3& position,
                             const glm::mat4& rotation) = 0;
    virtual void BeginImageArcSwipe(bool primary, const glm::vec3& position) = 0;

    // The tutorial.
    virtual bool IsTutorialRunning() const = 0;
    virtual bool IsTutorialButtonHighlighted(const std::string& name) const = 0;
    virtual void OnTutorialEvent(const std::string& name) = 0;

    // The object that implements the tool modules' service interfaces; null without one.
    virtual ToolModuleServices* GetToolServices() const { return nullptr; }
};

// The tool module's view of the host's services, or null.
template <typename Services> Services* ToolServicesOf(const ToolchainHost* host)
{
    return host ? dynamic_cast<Services*>(host->GetToolServices()) : nullptr;
}
