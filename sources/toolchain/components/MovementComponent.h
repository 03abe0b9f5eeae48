#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

// Moving through the scene by grabbing the world: while grab-to-move is switched on in the
// wrist menu (and the session is not in mirror mode), the trigger anchors the world to the
// controller and moving the controller drags the world's translation along. One grab at a
// time for the whole process.
class VE_API MovementComponent : public ToolchainComponent
{
public:
    explicit MovementComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<MovementComponent>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;

    // Records the controller's position in the movement component of its hand's active tool
    // and the world's translation.
    void Grab(const Qe::VR::IControllerPtr& controller);

    // The grab shared by every movement component; for tests.
    static bool IsGrabbing();
    static void ResetSharedState();

private:
    glm::vec3 m_grabPoint{0.0f};
    glm::vec3 m_targetTranslation{0.0f};
};
