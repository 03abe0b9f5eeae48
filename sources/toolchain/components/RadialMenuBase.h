#pragma once
#include "common/VeApi.h"
#include "interactiveobject/ObjectScene.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/components/RadialSlot.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GuiElement;
class InteractiveSphere;

// A radial menu of one hand: up to nine slots around the hand that the tools attach their
// actions, icons and labels to. A touch-pad press opens it, the thumb (touch-pad mode, the
// hand's "...RadialMenuTouchpadMode" setting) or the controller tip touching a button sphere
// laid out in space (button mode) picks the current slot, and the release (or a trigger
// press and release) selects it. The menu draws nothing: the virtual display draws the
// hand's radial view (11 primary, 10 secondary) from what the menu hands it, and the menu
// is open exactly while that view is visible. The derived classes give the slot layout.
class VE_API RadialMenuBase : public ToolchainComponent
{
public:
    enum RadialEvent : int32_t
    {
        Enter = 0,  // a slot became current
        Leave = 1,  // a slot stopped being current
        Select = 2, // the current slot was chosen
        Hover = 3,  // every frame for the current slot while open
    };
    using Callback = std::function<void()>;

    static constexpr float kSphereRadius = 0.075f;
    // The tip this far from where a button-mode menu opened closes it.
    static constexpr float kCloseDistance = 0.5f;

    explicit RadialMenuBase(Tool* tool);
    ~RadialMenuBase() override;

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    // The component element is not read: the menu's GUI document and the blank icon load,
    // with a GL context only (without one the menu has no root).
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    virtual const char* GetMenuFileName() const = 0;
    // Bit i (slots 0 to 7) for every slot with a callback, handed to the virtual display;
    // whether any is set (a menu without one never opens).
    virtual bool RefreshActiveSections();

    // A non-empty callback is stored, an empty one removes the entry; kinds outside 0 to 3
    // are ignored.
    void SetButtonCallback(RadialSlot slot, int32_t kind, Callback callback);
    // Null shows the blank icon.
    void SetButtonIcon(RadialSlot slot, const Qe::TexturePtr& texture);
    void SetButtonLabel(RadialSlot slot, const std::string& text);
    std::string GetButtonLabel(RadialSlot slot) const;
    // The blank icon, no callbacks and an empty label.
    void ClearButton(RadialSlot slot);
    void PublishRoot(bool primary);
    void SetHighlight(RadialSlot slot, bool primary);

    RadialSlot GetCurrentSlot() const { return m_currentSlot; }
    RadialSlot GetHighlightedSlot() const { return m_highlightedSlot; }
    uint32_t GetActiveSections() const { return m_activeSections; }
    GuiElement* GetRoot() const { return m_root; }
    const glm::vec3& GetAnchorPosition() const { return m_anchorPosition; }
    const glm::mat4& GetAnchorRotation() const { return m_anchorRotation; }
    ObjectScene& GetButtonScene() { return m_buttonScene; }
    // The button spheres with their slots, in the class's order.
    const std::vector<std::pair<RadialSlot, std::shared_ptr<InteractiveSphere>>>& GetSpheres() const
    {
        return m_spheres;
    }

    // Whether the hand's menu follows the thumb rather than the tip.
    static bool IsTouchpadMode(bool primary);

protected:
    using SlotMapping = RadialSlot (*)(const glm::vec2& position);

    // A sphere of the button mode for the slot, in the group "Default".
    void AddSphere(RadialSlot slot);
    // The frame of an open or closed menu; the view tested is that of viewPrimary.
    void UpdateMenu(bool viewPrimary, SlotMapping touchpadToSlot);
    void PublishState();

private:
    bool HandOf(const Qe::VR::IControllerPtr& controller) const;
    void PlaceAnchor(const Qe::VR::IControllerPtr& controller, bool primary);
    void LayOutSpheres();
    void SetTouchpadTransform(const Qe::VR::IController& controller, bool primary);
    RadialSlot SlotUnderTip(const Qe::VR::IControllerPtr& controller);
    void Fire(int32_t kind, RadialSlot slot) const;
    void SelectCurrent(const Qe::VR::IControllerPtr& device, bool primary);
    void CancelSwipe() const;

    glm::mat4 m_anchorRotation{1.0f};
    glm::vec3 m_anchorPosition{0.0f};
    glm::mat4 m_lastAnchorRotation{1.0f};
    glm::vec3 m_lastAnchorPosition{0.0f};
    RadialSlot m_currentSlot = RadialNone;
    RadialSlot m_highlightedSlot = RadialNone;
    bool m_triggerPressedWhileOpen = false;
    bool m_padPressedWhileOpen = false;
    uint32_t m_activeSections = 0;
    std::array<std::map<RadialSlot, Callback>, 4> m_callbacks;
    GuiElement* m_root = nullptr;
    Qe::TexturePtr m_blankIcon;
    std::map<RadialSlot, std::string> m_labels;
    ObjectScene m_buttonScene;
    std::vector<std::pair<RadialSlot, std::shared_ptr<InteractiveSphere>>> m_spheres;
    std::shared_ptr<InteractiveObject> m_lastHit;
};
