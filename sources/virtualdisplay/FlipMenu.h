#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_map>

class FlipMenuServices;
class FlipMenuTestAccess;
class InteractiveFixedSphere;
class RenderQueue;
class SceneNode;

// One 3-D button of the flip menu: its model, a fixed grab target (a sphere of radius
// 0.045 whose grab runs the action), its place in the menu's frame, its caption and its
// on or off look.
class VE_API FlipMenuItem
{
public:
    static constexpr float kSphereRadius = 0.045f;

    FlipMenuItem(FlipMenuServices* core, const std::string& model);
    ~FlipMenuItem();
    FlipMenuItem(const FlipMenuItem&) = delete;
    FlipMenuItem& operator=(const FlipMenuItem&) = delete;

    // The on colour when true, the off colour when false.
    void SetState(bool state);
    bool GetState() const { return m_state; }
    // Stores and renders the caption.
    void SetLabel(const std::string& label);
    const std::string& GetLabel() const { return m_label; }
    void SetColor(const glm::vec3& color) { m_color = color; }
    const glm::vec3& GetColor() const { return m_color; }
    void SetOffset(const glm::vec3& offset) { m_offset = offset; }
    void SetAction(std::function<void()> action);
    // Places the button for the menu's rotation and centre, scaled in while the wrist turns
    // from cos 0.8 to 0.9 toward the head.
    void UpdateTransform(float cos);
    void Draw(RenderQueue& queue);

    SceneNode* GetModel() const { return m_model.get(); }
    const std::shared_ptr<InteractiveFixedSphere>& GetSphere() const { return m_sphere; }
    const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }

    glm::mat4 m_rotation{1.0f};
    glm::vec3 m_position{0.0f};

private:
    FlipMenuServices* m_core = nullptr;
    std::unique_ptr<SceneNode> m_model;
    std::shared_ptr<InteractiveFixedSphere> m_sphere;
    glm::vec3 m_offset{0.0f};
    glm::mat4 m_modelMatrix{1.0f};
    std::string m_label;
    Qe::TexturePtr m_labelTexture;
    glm::ivec2 m_labelSize{0};
    glm::vec3 m_color{0.0f};
    bool m_state = false;
};

// The flip hand menu: four 3-D buttons over the wrist that wears the watch ("GrabMove",
// "Podium", "CutSurfaces", "Mute"), shown while a headset is used and the wrist is turned
// so that the menu faces the head. Grabbing a button runs it: grab-to-move on or off, the
// podium shown or hidden, "cutMesh" switched and shared, the microphone muted (not in demo
// mode). Main thread only.
class VE_API FlipMenu
{
public:
    static constexpr float kOpenCos = 0.8f;

    explicit FlipMenu(FlipMenuServices* core);
    ~FlipMenu();
    FlipMenu(const FlipMenu&) = delete;
    FlipMenu& operator=(const FlipMenu&) = delete;

    // The grab-to-move button's look.
    void Init();
    // Refreshes the buttons from their sources and opens the menu when it faces the head.
    void Update(float dt);
    // The buttons and their captions, while open and shown.
    void NonGUIDraw(RenderQueue& queue);
    // The wristwatch's transform, every frame.
    void SetTransform(const glm::mat4& transform) { m_wrist = transform; }
    const glm::mat4& GetTransform() const { return m_wrist; }
    // False while the other hand grabs an object.
    void SetIsShown(bool shown) { m_shown = shown; }
    bool GetIsShown() const { return m_shown; }
    bool GetIsOpen() const { return m_open; }
    bool GetIsGrabMoveEnabled() const { return m_grabMove; }
    // One of the four keys; other keys change nothing.
    void SetItemState(const std::string& key, bool state);
    void ToggleGrabMove();
    void ToggleMute();

    FlipMenuItem* GetItem(const std::string& key) const;

private:
    friend class FlipMenuTestAccess;

    bool MirrorMode() const;
    void ShowGrabMoveHand(bool closed);

    FlipMenuServices* m_core = nullptr;
    glm::mat4 m_wrist{1.0f};
    bool m_open = false;
    bool m_shown = true;
    bool m_grabMove = false;
    std::unordered_map<std::string, std::unique_ptr<FlipMenuItem>> m_items;
};
