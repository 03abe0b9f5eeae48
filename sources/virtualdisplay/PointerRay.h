#pragma once
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"

#include <glm/glm.hpp>

// The ray a controller points the panels with: from its tip along the negated third
// column of its tilted pointer matrix, taken into the world by the room's placement (left
// in room space without one).
inline void PointerRay(const Qe::VR::IController& controller, const Qe::VRWorldTransform* world,
                       glm::vec3& origin, glm::vec3& direction)
{
    origin = controller.GetTipPosition();
    glm::mat4 orientation = controller.GetPointerMatrix();
    if (world)
    {
        origin = world->TransformPoint(origin);
        orientation = world->GetRotationMatrix() * orientation;
    }
    direction = -glm::vec3(orientation[2]);
}
