#pragma once
#include "common/VeApi.h"
#include "interactiveobject/InteractiveObject.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>
#include <memory>

class DefaultToolScene;

// What one hand holds or hovers: copied whole between the movers of both hands and by the
// menu state machine, which hands a mover the virtual display's panel handle this way.
struct VE_API ObjectGrabState
{
    bool isGrabbing = false;
    std::weak_ptr<InteractiveObject> object;
    std::weak_ptr<InteractiveObject> lastReleased;
    glm::mat4 objectAtGrab{1.0f};
    glm::mat4 target{1.0f};
    glm::mat4 controllerAtGrab{1.0f};
};

// Grabbing the interactive objects of the scene with the trigger: one hand moves an object
// rigidly with the controller; two hands on an object that allows it scale and turn it about
// the point between them. Each frame it also hands the hand's pose to the podium and the
// image arc, and it switches the wrist menu off while the other hand's trigger is held
// without grabbing.
class VE_API DefaultToolObjectMover : public ToolchainComponent
{
public:
    explicit DefaultToolObjectMover(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<DefaultToolObjectMover>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    // Set while another component of the hand holds something: no grab of the mover's own
    // starts, and the scene's grab flag is left to the holder.
    void SetHolding(bool holding) { m_holding = holding; }
    bool IsHolding() const { return m_holding; }
    void SetGrabState(const ObjectGrabState& state) { m_grab = state; }
    const ObjectGrabState& GetGrabState() const { return m_grab; }
    // The tips of the own and of the other controller (the own twice without another).
    void GetTips(glm::vec3& own, glm::vec3& other) const;
    void CaptureController(ObjectGrabState& state, const Qe::VR::IControllerPtr& controller) const;
    void UpdateHover(const Qe::VR::IControllerPtr& controller, DefaultToolScene* scene);

private:
    // The controller's world pose from its tracked (untilted) pose.
    glm::mat4 WorldMatrix(const Qe::VR::IController& controller) const;
    Qe::VR::IControllerPtr OtherController() const;
    DefaultToolObjectMover* MoverOf(const Qe::VR::IControllerPtr& controller) const;
    bool TutorialBlocks() const;
    glm::mat4 TwoHandTarget(const DefaultToolObjectMover& other) const;

    glm::vec3 m_handVector{0.0f};
    glm::vec3 m_handMidpoint{0.0f};
    ObjectGrabState m_grab;
    bool m_holding = false;
};

// The table's object mover, or null.
VE_API DefaultToolObjectMover* GetObjectMover(const Tool& tool);
