#pragma once
#include "capture/CaptureReciever.h"
#include "common/VeApi.h"

#include <functional>

// One picture handed to a callback (a thumbnail, a photo): the first pushed picture goes
// to the callback, then the receiver is done. With "highResCameraCapture" on, a picture
// that is neither a thumbnail nor a key-frame preview is rendered from full-resolution data.
class VE_API CallbackCaptureReciever : public CaptureReciever
{
public:
    CallbackCaptureReciever(glm::ivec2 size, bool alphaNeeded,
                            std::function<void(Raster)> callback);
    void Update(float /*dt*/) override {}
    void PushFrame(Raster frame) override;
    bool IsFrameNeeded() override { return true; }
    bool IsDone() override { return m_done; }
    bool IsOffscreen() override { return true; }
    glm::ivec2 GetSize() override { return m_size; }
    bool IsAlphaNeeded() override { return m_alphaNeeded; }
    float GetNextFrameTime() override { return -1.0f; }
    void PreRender(CaptureServices* core) override;
    void PostRender(CaptureServices* core) override;

private:
    bool m_done = false;
    glm::ivec2 m_size;
    bool m_alphaNeeded;
    std::function<void(Raster)> m_callback;
    bool m_fullResolution = false;
};
