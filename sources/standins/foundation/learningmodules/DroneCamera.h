#pragma once
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <glm/glm.hpp>

#include <memory>

class CaptureReciever;
class Core;

// Stand-in: the studio drone camera. Off.
class DroneCamera
{
public:
    explicit DroneCamera(Core* /*core*/) {}
    void Update() {}
    bool GetIsDroneEnabled() const { return false; }
    void SetDroneEnabled(bool /*enabled*/) {}
    glm::vec3 GetDronePosition() const { return glm::vec3(0.0f); }
    void SetDronePosition(const glm::vec3& /*position*/) {}
    glm::vec3 GetFocusPoint() const { return glm::vec3(0.0f); }
    // The receiver of the drone's continuous picture (none while the drone is off).
    std::shared_ptr<CaptureReciever> GetCaptureReceiver() const { return nullptr; }
    float GetAvatarMouthOpen() const { return 0.0f; }
    bool GetShouldDrawAvatarMesh() const { return false; }
    void SetCaptureSize(const Qe::ScreenBufferSizes& sizes) { m_captureSize = sizes; }
    const Qe::ScreenBufferSizes& GetCaptureSize() const { return m_captureSize; }

private:
    Qe::ScreenBufferSizes m_captureSize;
};
