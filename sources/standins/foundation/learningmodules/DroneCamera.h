#pragma once
#include "qeframework/qevr/ScreenBufferSizes.h"

class Core;

// Stand-in: the studio drone camera. Off.
class DroneCamera
{
public:
    explicit DroneCamera(Core* /*core*/) {}
    void Update() {}
    bool GetIsDroneEnabled() const { return false; }
    float GetAvatarMouthOpen() const { return 0.0f; }
    bool GetShouldDrawAvatarMesh() const { return false; }
    void SetCaptureSize(const Qe::ScreenBufferSizes& sizes) { m_captureSize = sizes; }
    const Qe::ScreenBufferSizes& GetCaptureSize() const { return m_captureSize; }

private:
    Qe::ScreenBufferSizes m_captureSize;
};
