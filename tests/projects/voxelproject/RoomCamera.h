#pragma once
// The camera the volume project's drawing tests look through: square, a 60-degree view at
// 32 pixels across, in front of the volume where the room places it.
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qescene/Camera.h"

#include <glm/glm.hpp>

namespace VeTest
{
// A camera `distance` room units in front of the placed volume, looking at it.
inline Qe::Camera RoomFrontCamera(float distance)
{
    const glm::vec3 centre = UserCoordinateFrameTransformation::k_roomCentre;
    Qe::Camera camera;
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.01f, 100.0f);
    camera.SetUp({0, 1, 0});
    camera.SetPosition(centre + glm::vec3(0.0f, 0.0f, distance));
    camera.LookAt(centre);
    camera.UpdateProjectionMatrix();
    camera.SetPixelsPerRadian(32.0f / glm::radians(60.0f));
    return camera;
}
} // namespace VeTest
