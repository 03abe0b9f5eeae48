#pragma once
// Header-only: the camera a drawing benchmark looks through.
#include "qeframework/qescene/Camera.h"

#include <glm/glm.hpp>

// `camera` at `position` looking at `target` with `up` up, `fov` degrees wide over `aspect`
// and clipped at `nearPlane` and `farPlane`, its projection made.
inline void PlaceCamera(Qe::Camera& camera, const glm::vec3& up, const glm::vec3& position,
                        const glm::vec3& target, float fov, float aspect, float nearPlane,
                        float farPlane)
{
    camera.SetUp(up);
    camera.SetPosition(position);
    camera.LookAt(target);
    camera.SetPerspective(fov, aspect);
    camera.SetClipPlanes(nearPlane, farPlane);
    camera.UpdateProjectionMatrix();
}
