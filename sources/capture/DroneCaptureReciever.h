#pragma once
#include "capture/CaptureReciever.h"

// The drone camera's continuous picture: wanted every frame until its owner ends it; the
// picture reaches the owner through CaptureManager::GetLastRaster.
class DroneCaptureReciever : public CaptureReciever
{
public:
    explicit DroneCaptureReciever(glm::ivec2 size) : m_size(size) {}
    void Update(float /*dt*/) override {}
    void PushFrame(Raster /*frame*/) override {}
    bool IsFrameNeeded() override { return true; }
    bool IsDone() override { return m_done; }
    bool IsOffscreen() override { return true; }
    glm::ivec2 GetSize() override { return m_size; }
    bool IsAlphaNeeded() override { return false; }
    float GetNextFrameTime() override { return -1.0f; }
    float GetFOV() override { return 75.0f; }
    virtual void SetSize(glm::ivec2 size) { m_size = size; }
    virtual void ResetDone() { m_done = false; }
    virtual void SetDone() { m_done = true; }

private:
    glm::ivec2 m_size;
    bool m_done = false;
};
